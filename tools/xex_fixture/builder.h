#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "elf_reader.h"
#include "zav/error.h"

namespace zav::fixture {

// A built XEX2 file and the linked image it was made from (its symbols).
struct BuiltXex {
  std::vector<uint8_t> bytes;
  ElfImage linked;
};

// The bytes of the XEX2 file that a fixture description (FORMAT.md) asks
// for. `base_folder` resolves the description's asm_file paths. Needs
// powerpc-linux-gnu-as and powerpc-linux-gnu-ld on PATH.
Expected<std::vector<uint8_t>> BuildXex(std::string_view description,
                                        const std::filesystem::path& base_folder);

// The same with the linked image, the assembler's files kept in
// `work_folder` (made when it is missing).
Expected<BuiltXex> BuildXexIn(std::string_view description, const std::filesystem::path& base_folder,
                              const std::filesystem::path& work_folder);

}  // namespace zav::fixture
