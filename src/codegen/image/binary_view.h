#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zav::runtime {
class Module;
}

namespace zav::codegen {

// The recompiler's own copy of one loaded guest executable: its mapped
// sections with their bytes, the image's base, size and entry point, the
// exception directory and the import thunks. Bytes are kept exactly as in the
// image, so guest words are big-endian. Immutable once built; moved, never
// copied (sections point into the view's own lists).
class BinaryView {
 public:
  struct Section {
    std::string_view name;  // into section_names
    uint32_t address = 0;
    uint32_t size = 0;
    const uint8_t* data = nullptr;  // into section_data
    bool executable = false;
  };

  struct ImportSymbol {
    uint32_t address = 0;
    std::string name;
  };

  BinaryView() = default;
  BinaryView(BinaryView&& other) noexcept;
  BinaryView& operator=(BinaryView&& other) noexcept;
  BinaryView(const BinaryView&) = delete;
  BinaryView& operator=(const BinaryView&) = delete;

  // Copies every section that is mapped and lies inside the image, and the
  // import thunk symbols. Never fails; sections left out are logged.
  static BinaryView fromModule(const runtime::Module& module);

  // The byte at a guest address, or null when no kept section holds it.
  const uint8_t* translate(uint32_t address) const;
  bool isExecutable(uint32_t address) const;
  // The first section holding the address (the earlier one wins on overlap).
  const Section* findSection(uint32_t address) const;
  // The first section whose name is exactly `name`.
  const Section* findSectionByName(std::string_view name) const;

  std::vector<Section> sections;
  std::vector<std::string> section_names;
  std::vector<std::vector<uint8_t>> section_data;
  uint32_t base = 0;
  uint32_t image_size = 0;
  uint32_t entry_point = 0;
  uint32_t pdata_address = 0;
  uint32_t pdata_size = 0;
  uint32_t code_scan_limit = 0;     // 0 when the module gives none
  uint32_t import_thunk_start = 0;  // lowest non-zero import thunk address; 0 when none
  uint32_t import_range_end = 0;    // end of the section holding import_thunk_start; 0 when none
  std::vector<ImportSymbol> imports;
};

}  // namespace zav::codegen
