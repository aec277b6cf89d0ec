#include "xex2_imports.h"

#include <algorithm>
#include <optional>
#include <string>

#include "byte_reader.h"
#include "load_error.h"
#include "runtime_log.h"

namespace zav::runtime::xex2 {
namespace {

constexpr uint32_t kLibraryFixedSize = 0x28;
constexpr uint32_t kThunkSize = 16;

// Names are NUL-terminated, each starting at a 4-byte boundary.
std::expected<std::vector<std::string>, LoadError> ReadNames(std::span<const uint8_t> table) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < table.size()) {
    const auto begin = table.begin() + static_cast<std::ptrdiff_t>(at);
    const auto end = std::find(begin, table.end(), uint8_t{0});
    if (end == table.end()) {
      return Fail(kStatusMalformedHeaders, "an import library name is not terminated");
    }
    if (end != begin) names.emplace_back(begin, end);
    at = (static_cast<size_t>(end - table.begin()) + 1 + 3) & ~size_t{3};
  }
  return names;
}

struct Record {
  uint8_t type = 0;  // 0 slot, 1 thunk
  uint16_t ordinal = 0;
};

// The record at `address`: the stored value 0xTTLLOOOO, or a thunk that a
// tool already rewrote to "li r3, library; li r4, ordinal".
std::expected<std::optional<Record>, LoadError> ReadRecord(ByteReader& image, uint32_t base,
                                                           uint32_t address) {
  const uint64_t offset = uint64_t{address} - base;
  if (address < base || !image.Has(offset, 4)) {
    return Fail(kStatusMalformedHeaders, "import record at 0x{:08X} lies outside the image",
                address);
  }
  const uint32_t value = image.U32BE(offset);
  const uint8_t type = static_cast<uint8_t>(value >> 24);
  const bool rewritten = (value & 0xFFFF0000) == 0x38600000 && image.Has(offset, 8) &&
                         (image.U32BE(offset + 4) & 0xFFFF0000) == 0x38800000;
  if (type == 1 || rewritten) {
    if (!image.Has(offset, kThunkSize)) {
      return Fail(kStatusMalformedHeaders, "import thunk at 0x{:08X} runs past the image end",
                  address);
    }
    const uint32_t ordinal_word = rewritten ? image.U32BE(offset + 4) : value;
    return Record{1, static_cast<uint16_t>(ordinal_word & 0xFFFF)};
  }
  if (type == 0) return Record{0, static_cast<uint16_t>(value & 0xFFFF)};
  ZAV_LOG_WARN(RuntimeLogCategory(), "skipping import record 0x{:08X} of unknown type at 0x{:08X}",
               value, address);
  return std::optional<Record>();
}

void AddRecord(XexImportLibrary& library, const Record& record, uint32_t address) {
  if (record.type == 0) {
    library.imports.push_back({record.ordinal, address, 0});
    return;
  }
  for (auto it = library.imports.rbegin(); it != library.imports.rend(); ++it) {
    if (it->ordinal == record.ordinal && it->thunk_address == 0) {
      it->thunk_address = address;
      return;
    }
  }
  library.imports.push_back({record.ordinal, 0, address});
}

}  // namespace

std::expected<std::vector<XexImportLibrary>, LoadError> ReadImportLibraries(
    std::span<const uint8_t> body_bytes, std::span<const uint8_t> image_bytes, uint32_t base) {
  ByteReader body(body_bytes);
  ByteReader image(image_bytes);
  const uint32_t table_size = body.U32BE(4);
  const uint32_t library_count = body.U32BE(8);
  const std::span<const uint8_t> table = body.Bytes(12, table_size);
  if (!body.ok()) return Fail(kStatusMalformedHeaders, "the import libraries header is truncated");
  auto names = ReadNames(table);
  if (!names) return std::unexpected(names.error());

  std::vector<XexImportLibrary> libraries;
  uint64_t at = 12 + uint64_t{table_size};
  for (uint32_t i = 0; i < library_count; ++i) {
    const uint32_t record_size = body.U32BE(at);
    const uint16_t name_index = body.U16BE(at + 0x24) & 0xFF;
    const uint16_t count = body.U16BE(at + 0x26);
    if (!body.ok() || record_size < kLibraryFixedSize + 4u * count || !body.Has(at, record_size)) {
      return Fail(kStatusMalformedHeaders, "import library {} does not fit in its header", i);
    }
    if (name_index >= names->size()) {
      return Fail(kStatusMalformedHeaders, "import library {} names string {} of {}", i, name_index,
                  names->size());
    }
    XexImportLibrary library{(*names)[name_index], body.U32BE(at + 0x18), body.U32BE(at + 0x1C),
                             body.U32BE(at + 0x20), {}};
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t address = body.U32BE(at + kLibraryFixedSize + 4u * k);
      if (address == 0) continue;
      auto record = ReadRecord(image, base, address);
      if (!record) return std::unexpected(record.error());
      if (*record) AddRecord(library, **record, address);
    }
    libraries.push_back(std::move(library));
    at += record_size;
  }
  return libraries;
}

}  // namespace zav::runtime::xex2
