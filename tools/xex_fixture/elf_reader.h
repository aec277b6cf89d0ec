#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zav/error.h"

namespace zav::fixture {

struct ElfSection {
  std::string name;
  uint32_t address = 0;
  std::vector<uint8_t> bytes;  // zeros for a section without file contents (.bss)
};

struct ElfSymbol {
  std::string name;
  uint32_t value = 0;
  uint32_t size = 0;
  bool is_function = false;
  std::string section;  // name of the section it is defined in; empty when none
};

// The allocated sections and the symbols of a linked 32-bit big-endian ELF file.
struct ElfImage {
  std::vector<ElfSection> sections;
  std::vector<ElfSymbol> symbols;

  const ElfSection* FindSection(std::string_view name) const;
  const ElfSymbol* FindSymbol(std::string_view name) const;
};

Expected<ElfImage> ReadElf(const std::vector<uint8_t>& file);

}  // namespace zav::fixture
