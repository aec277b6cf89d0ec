/*
 * Looks up a module's sections and symbols by name or address with linear scans, returning the
 * first match or nullptr. Results point into the module's own lists.
 */
#include "zav/runtime/module.h"

namespace zav::runtime {
namespace {

bool holds(uint32_t start, uint32_t size, uint32_t address) {
  // The end is computed in 64 bits, since a range such as 0xFFFFF000 plus 0x1000 ends at
  // 0x100000000.
  return address >= start && static_cast<uint64_t>(address) < static_cast<uint64_t>(start) + size;
}

}  // namespace

const BinarySection* Module::FindSectionByName(std::string_view name) const {
  for (const BinarySection& s : binary_sections()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const BinarySection* Module::FindSectionByAddress(uint32_t address) const {
  for (const BinarySection& s : binary_sections()) {
    if (holds(s.address, s.size, address)) return &s;
  }
  return nullptr;
}

const BinarySymbol* Module::FindSymbolByName(std::string_view name) const {
  for (const BinarySymbol& s : binary_symbols()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const BinarySymbol* Module::FindSymbolByAddress(uint32_t address) const {
  for (const BinarySymbol& s : binary_symbols()) {
    if (s.address == address) return &s;
  }
  return nullptr;
}

const BinarySymbol* Module::FindSymbolContainingAddress(uint32_t address) const {
  for (const BinarySymbol& s : binary_symbols()) {
    // The equality test lets a symbol of size 0 match its own address, which holds would reject.
    if (s.address == address || holds(s.address, s.size, address)) return &s;
  }
  return nullptr;
}

}  // namespace zav::runtime
