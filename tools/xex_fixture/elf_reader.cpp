/*
 * Parses a linked ELF file from memory into copied sections and symbols. ReadElf checks the
 * identification bytes, loads the section table, then copies the allocated sections and walks the
 * symbol tables. File fields are read through Reader, which turns a bad offset into a zero and a
 * lasting error flag, so the code can read on and test the flag at a few points.
 */
#include "elf_reader.h"

#include <algorithm>

#include "zav/byte_order.h"

namespace zav::fixture {
namespace {

constexpr uint32_t kSectionNoBits = 8;
constexpr uint32_t kSectionSymbolTable = 2;
constexpr uint32_t kFlagAlloc = 2;
constexpr uint8_t kSymbolFunction = 2;

// `ok` never goes back to true: after one failed read, each later read yields 0 or an empty
// string, so a single check covers a whole series of reads.
struct Reader {
  const std::vector<uint8_t>& file;
  bool ok = true;

  uint32_t U32(uint64_t at) { return Has(at, 4) ? LoadBigEndian<uint32_t>(&file[at]) : 0; }
  uint16_t U16(uint64_t at) { return Has(at, 2) ? LoadBigEndian<uint16_t>(&file[at]) : 0; }
  bool Has(uint64_t at, uint64_t size) {
    // The size is compared with what remains after `at`, because at + size could wrap around and
    // pass.
    ok = ok && at <= file.size() && size <= file.size() - at;
    return ok;
  }
  std::string String(uint64_t at) {
    std::string text;
    while (Has(at, 1) && file[at] != 0) text += static_cast<char>(file[at++]);
    return text;
  }
};

struct RawSection {
  uint32_t name, type, flags, address, offset, size, link;
};

}  // namespace

// The pointer refers into `sections`, so it lasts no longer than the image and its unchanged
// vector. With duplicate names the first match wins.
const ElfSection* ElfImage::FindSection(std::string_view name) const {
  for (const ElfSection& s : sections) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const ElfSymbol* ElfImage::FindSymbol(std::string_view name) const {
  for (const ElfSymbol& s : symbols) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

Expected<ElfImage> ReadElf(const std::vector<uint8_t>& file) {
  Reader r{file};
  // Byte 4 is the ELF class (1 for 32-bit) and byte 5 the data encoding (2 for big-endian), which
  // the fixed offsets and big-endian loads below depend on.
  if (r.U32(0) != 0x7F454C46 || !r.Has(4, 2) || file[4] != 1 || file[5] != 2) {
    return MakeError(zav::error_code::kOperationFailed, "the linker did not write a 32-bit big-endian ELF file");
  }
  const uint32_t table = r.U32(0x20);
  const uint16_t entry_size = r.U16(0x2E);
  const uint16_t count = r.U16(0x30);
  const uint16_t names_index = r.U16(0x32);
  std::vector<RawSection> raw;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = table + uint64_t{i} * entry_size;
    raw.push_back({r.U32(at), r.U32(at + 4), r.U32(at + 8), r.U32(at + 12), r.U32(at + 16),
                   r.U32(at + 20), r.U32(at + 24)});
  }
  // This must come before name_of is used, since that indexes raw[names_index] without a check.
  if (!r.ok || names_index >= raw.size()) return MakeError(zav::error_code::kOperationFailed, "damaged ELF section table");
  auto name_of = [&](const RawSection& s) { return r.String(raw[names_index].offset + s.name); };

  ElfImage image;
  for (const RawSection& s : raw) {
    if (!(s.flags & kFlagAlloc) || s.size == 0) continue;
    ElfSection section{name_of(s), s.address, std::vector<uint8_t>(s.size, 0)};
    // A section without file contents skips the copy and keeps the zeros it was created with.
    if (s.type != kSectionNoBits && r.Has(s.offset, s.size)) {
      std::copy_n(file.begin() + s.offset, s.size, section.bytes.begin());
    }
    image.sections.push_back(std::move(section));
  }
  for (const RawSection& symtab : raw) {
    if (symtab.type != kSectionSymbolTable || symtab.link >= raw.size()) continue;
    const uint32_t strings = raw[symtab.link].offset;
    // A symbol entry takes 16 bytes and a partial one at the end is ignored: a table of 40 bytes
    // gives two symbols.
    for (uint64_t at = symtab.offset; at + 16 <= uint64_t{symtab.offset} + symtab.size; at += 16) {
      const uint16_t index = r.U16(at + 14);
      // The low four bits of the info byte hold the symbol type, the high four its binding, so a
      // global function (0x12) and a local one (0x02) both match.
      ElfSymbol symbol{r.String(strings + r.U32(at)), r.U32(at + 4), r.U32(at + 8),
                       r.Has(at + 12, 1) && (file[at + 12] & 0xF) == kSymbolFunction, ""};
      // Index 0 means undefined. An index beyond the table, as reserved values such as the one for
      // absolute symbols normally are, also leaves the section name empty.
      if (index > 0 && index < raw.size()) symbol.section = name_of(raw[index]);
      if (!symbol.name.empty()) image.symbols.push_back(std::move(symbol));
    }
  }
  if (!r.ok) return MakeError(zav::error_code::kOperationFailed, "damaged ELF file");
  return image;
}

}  // namespace zav::fixture
