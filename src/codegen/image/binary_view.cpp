/*
 * Turns a loaded module into a self-contained view and answers address and name lookups over it.
 * fromModule copies the scalar fields first, because the limit that CopySections applies is
 * computed from the base and image size already in the view. Import symbols and section bytes are
 * then copied, so the finished view keeps no pointer into the module. translate and isExecutable
 * both go through findSection, a linear search in module order.
 */
#include "codegen/image/binary_view.h"

#include <algorithm>
#include <utility>

#include "codegen/image/address_range.h"
#include "codegen/log_categories.h"
#include "zav/runtime/module.h"

namespace zav::codegen {
namespace {

// Sections are kept only when they end at or below this address: the image
// end, and never past the last address that a 32-bit end can express, so
// address + size of a kept section never wraps.
uint64_t KeptSectionLimit(uint32_t base, uint32_t image_size) {
  // Base 0xFFFF0000 with size 0x20000 sums to 0x100010000 in 64 bits, and the limit becomes
  // 0xFFFFFFFF.
  return std::min<uint64_t>(RangeEnd(base, image_size), UINT32_MAX);
}

// UINT32_MAX stands for "no thunk found". A thunk at address 0 is still recorded in the imports
// but cannot become the start of the range. The end is looked up in the module's own section list,
// since the view's sections are not filled yet; it stays 0 when no section holds the lowest thunk.
void FindImportRange(const runtime::Module& module, BinaryView& view) {
  uint32_t lowest = UINT32_MAX;
  for (const runtime::BinarySymbol& symbol : module.binary_symbols()) {
    if (symbol.type != runtime::SymbolType::kImportThunk) continue;
    view.imports.push_back({symbol.address, symbol.name});
    if (symbol.address != 0 && symbol.address < lowest) lowest = symbol.address;
  }
  if (lowest != UINT32_MAX) {
    view.import_thunk_start = lowest;
    CG_LOG_DEBUG("BinaryView: import thunk table starts at 0x{:08X}", lowest);
    for (const runtime::BinarySection& section : module.binary_sections()) {
      if (!RangeHolds(section.address, section.size, lowest)) continue;
      view.import_range_end = ClampSize(RangeEnd(section.address, section.size));
      CG_LOG_DEBUG("BinaryView: import/export range ends at 0x{:08X} (end of {} section)",
                   view.import_range_end, section.name);
      break;
    }
  }
  CG_LOG_DEBUG("BinaryView: copied {} import symbols", view.imports.size());
}

void CopySections(const runtime::Module& module, BinaryView& view) {
  const auto sections = module.binary_sections();
  // This reservation keeps the names valid: each Section holds a string_view into a stored string,
  // and a reallocation would move short strings whose characters lie inside the string object.
  view.section_names.reserve(sections.size());
  view.section_data.reserve(sections.size());
  view.sections.reserve(sections.size());
  const uint64_t limit = KeptSectionLimit(view.base, view.image_size);
  for (const runtime::BinarySection& section : sections) {
    if (section.data == nullptr || section.size == 0) {
      CG_LOG_DEBUG("BinaryView: skipping unmapped section '{}'", section.name);
      continue;
    }
    // A section is dropped whole, not trimmed. With a limit of 0x82010000, one at 0x8200F000 of
    // size 0x1000 ends exactly there and is kept; size 0x1001 is skipped.
    if (RangeEnd(section.address, section.size) > limit) {
      CG_LOG_DEBUG("BinaryView: skipping section '{}' (extends past image end 0x{:08X})",
                   section.name, limit);
      continue;
    }
    const std::string& name = view.section_names.emplace_back(section.name);
    const auto& bytes = view.section_data.emplace_back(section.data, section.data + section.size);
    view.sections.push_back({name, section.address, section.size, bytes.data(), section.executable});
    CG_LOG_DEBUG("BinaryView: section '{}' at 0x{:08X} size 0x{:X} exec={}", section.name,
                 section.address, section.size, section.executable);
  }
}

}  // namespace

BinaryView::BinaryView(BinaryView&& other) noexcept { *this = std::move(other); }

BinaryView& BinaryView::operator=(BinaryView&& other) noexcept {
  if (this == &other) return *this;
  // Moving a vector hands over its buffer, so the name views and data pointers inside the sections
  // stay valid in the new owner. The exchanges leave the source as an empty default view.
  sections = std::exchange(other.sections, {});
  section_names = std::exchange(other.section_names, {});
  section_data = std::exchange(other.section_data, {});
  base = std::exchange(other.base, 0);
  image_size = std::exchange(other.image_size, 0);
  entry_point = std::exchange(other.entry_point, 0);
  pdata_address = std::exchange(other.pdata_address, 0);
  pdata_size = std::exchange(other.pdata_size, 0);
  code_scan_limit = std::exchange(other.code_scan_limit, 0);
  import_thunk_start = std::exchange(other.import_thunk_start, 0);
  import_range_end = std::exchange(other.import_range_end, 0);
  imports = std::exchange(other.imports, {});
  return *this;
}

BinaryView BinaryView::fromModule(const runtime::Module& module) {
  BinaryView view;
  view.base = module.base_address();
  view.image_size = module.image_size();
  view.entry_point = module.entry_point();
  view.pdata_address = module.pdata_address();
  view.pdata_size = module.pdata_size();
  view.code_scan_limit = module.code_scan_limit();
  FindImportRange(module, view);
  CopySections(module, view);
  CG_LOG_DEBUG("BinaryView: loaded {} sections, base=0x{:08X}, size=0x{:X}", view.sections.size(),
               view.base, view.image_size);
  return view;
}

const BinaryView::Section* BinaryView::findSection(uint32_t address) const {
  for (const Section& section : sections) {
    if (RangeHolds(section.address, section.size, address)) return &section;
  }
  return nullptr;
}

// The pointer vouches for one byte only; longer reads need ViewBytes, which checks the length too.
const uint8_t* BinaryView::translate(uint32_t address) const {
  const Section* section = findSection(address);
  return section != nullptr ? section->data + (address - section->address) : nullptr;
}

bool BinaryView::isExecutable(uint32_t address) const {
  const Section* section = findSection(address);
  return section != nullptr && section->executable;
}

const BinaryView::Section* BinaryView::findSectionByName(std::string_view name) const {
  for (const Section& section : sections) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

}  // namespace zav::codegen
