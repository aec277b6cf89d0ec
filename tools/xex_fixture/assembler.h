#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "description.h"
#include "elf_reader.h"

namespace zav::fixture {

// The label of an import's 4-byte slot; a function import's thunk carries
// the import's own label.
std::string SlotLabel(const ImportSpec& import);

// Writes the text as the file's whole content.
Expected<void> WriteText(const std::filesystem::path& path, std::string_view text);
// Writes the bytes as the file's whole content.
Expected<void> WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// A file name as a string for the assembler (.incbin, for one): in double
// quotes, with '"' and '\' escaped.
std::string AssemblerQuoted(const std::filesystem::path& path);

// Assembles the description's code together with the import slots and thunks
// using Debian's cross assembler (powerpc-linux-gnu-as) and links it with
// powerpc-linux-gnu-ld: .text one page above the base, .rdata and .data on the
// following page boundaries, thunks at the end of .text and slots at the end
// of .data. Temporary files go to `work_folder`.
Expected<ElfImage> AssembleAndLink(const FixtureSpec& spec, const std::filesystem::path& work_folder);

}  // namespace zav::fixture
