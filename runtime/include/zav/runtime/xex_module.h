#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zav/runtime/module.h"
#include "zav/runtime/xex2_format.h"
#include "zav/status.h"

namespace zav::runtime {

class ByteReader;
namespace xex2 {
struct Headers;
}

// Why an image did not load: a status and a sentence for the log.
struct LoadError {
  Status status = kStatusSuccess;
  std::string message;
};

// One export a module imports from a system library.
struct XexImport {
  uint16_t ordinal = 0;
  uint32_t slot_address = 0;   // the 4-byte slot (type-0 record); 0 when the file lists none
  uint32_t thunk_address = 0;  // the 16-byte call stub (type-1 record); 0 for a variable
};

struct XexImportLibrary {
  std::string name;  // e.g. "xboxkrnl.exe"
  uint32_t id = 0;
  uint32_t version = 0;      // packed, see UnpackXexVersion
  uint32_t min_version = 0;
  std::vector<XexImport> imports;  // in the file's record order
};

// A loaded XEX2 executable: its headers and its decrypted, decompressed image.
// Sections point into the image the module owns; import thunks are symbols of
// type kImportThunk named "<library>@<ordinal>" (e.g. "xboxkrnl.exe@51").
class XexModule final : public Module {
 public:
  // Parses and decodes a whole XEX2 file. `name` names the image in log lines
  // and becomes the module's name. Every failure is logged.
  static std::expected<std::unique_ptr<XexModule>, LoadError> Load(std::vector<uint8_t> file,
                                                                   std::string name);
  static std::expected<std::unique_ptr<XexModule>, LoadError> LoadFile(
      const std::filesystem::path& path, std::string name);

  const std::string& name() const override { return name_; }
  bool is_executable() const override;  // a title module, not a DLL
  bool containsAddress(uint32_t address) const override;
  uint32_t base_address() const override { return base_; }
  uint32_t image_size() const override { return static_cast<uint32_t>(image_.size()); }
  uint32_t entry_point() const override { return entry_point_; }
  uint32_t code_scan_limit() const override { return code_scan_limit_; }
  uint32_t default_stack_size() const override { return default_stack_size_; }
  uint32_t pdata_size() const override { return pdata_size_; }
  uint32_t pdata_address() const override { return pdata_address_; }

  // The optional header of that key. For an inline key (low byte 0x00 or
  // 0x01) *out points at its 4-byte big-endian value, otherwise at its body
  // (big-endian, as stored). False and null when the file has no such header.
  bool GetOptHeader(uint32_t key, const void** out) const;
  template <typename T>
  bool GetOptHeader(uint32_t key, const T** out) const {
    const void* body = nullptr;
    const bool found = GetOptHeader(key, &body);
    *out = static_cast<const T*>(body);
    return found;
  }

  uint32_t module_flags() const { return module_flags_; }
  // Seconds since 1970 (UTC): the XEX time stamp header, else the PE header's; 0 means none.
  uint32_t time_stamp() const { return time_stamp_; }
  // From the execution info; 0 when the file has none.
  uint32_t title_id() const;
  std::span<const uint8_t> image() const { return image_; }
  const std::vector<XexImportLibrary>& import_libraries() const { return import_libraries_; }
  // The bytes of the named XEX resource (names compare without regard to
  // ASCII case); empty when there is none.
  std::span<const uint8_t> FindResource(std::string_view resource_name) const;

 private:
  XexModule() : Module(nullptr) {}
  std::expected<void, LoadError> Decode(std::vector<uint8_t>& file);
  std::expected<void, LoadError> ReadResources(const xex2::Headers& headers,
                                               ByteReader& header_bytes);

  struct Resource {
    std::string name;
    uint32_t offset = 0;  // in the image
    uint32_t size = 0;
  };
  struct OptHeader {
    uint32_t key = 0;
    uint32_t offset = 0;  // in headers_: the body, or the inline value
  };

  std::string name_;
  std::vector<uint8_t> headers_;  // the file's first header_size bytes
  std::vector<OptHeader> opt_headers_;
  std::vector<uint8_t> image_;
  std::vector<XexImportLibrary> import_libraries_;
  std::vector<Resource> resources_;
  uint32_t module_flags_ = 0;
  uint32_t base_ = 0;
  uint32_t entry_point_ = 0;
  uint32_t code_scan_limit_ = 0;
  uint32_t default_stack_size_ = 0;
  uint32_t pdata_address_ = 0;
  uint32_t pdata_size_ = 0;
  uint32_t time_stamp_ = 0;
};

}  // namespace zav::runtime
