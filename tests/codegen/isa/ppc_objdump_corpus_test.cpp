// Checks the disassembler against binutils' objdump over a large corpus of
// standard (non vector-128) words: every opcode row with all its free bits
// clear, all set and at random, each bit flipped alone, plus random words.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codegen/isa/ppc_disassembler.h"
#include "codegen/isa/objdump_differences.h"

namespace {

namespace ppc = zav::codegen::ppc;

constexpr uint32_t kBase = 0x82000000;
constexpr const char* kObjdump = "powerpc-linux-gnu-objdump";

// The vector-128 rows share their dialect bit with the POWER5 rows, which
// lie outside primary opcodes 4 to 6.
bool IsVector128Row(const ppc::OpcodeEntry& entry) {
  const uint32_t primary = entry.opcode >> 26;
  return entry.flags == ppc::kDialectVmx128 && primary >= 4 && primary <= 6;
}

bool IsPower5Row(const ppc::OpcodeEntry& entry) {
  return entry.flags == ppc::kDialectPower5 && !IsVector128Row(entry);
}

std::vector<uint32_t> BuildCorpus() {
  std::mt19937 random(20240611);
  std::vector<uint32_t> words;
  for (const ppc::OpcodeEntry& entry : ppc::OpcodeTable()) {
    if (IsVector128Row(entry)) continue;
    const uint32_t free_bits = ~entry.mask;
    words.push_back(entry.opcode);
    words.push_back(entry.opcode | free_bits);
    // Each bit below the primary opcode flipped alone: free bits must not
    // change the row, fixed bits lead to a neighbour or to no row.
    for (uint32_t bit = 1; bit < (1u << 26); bit <<= 1) words.push_back(entry.opcode ^ bit);
    for (int i = 0; i < 12; ++i) words.push_back(entry.opcode | (random() & free_bits));
  }
  // Every special-purpose and time-base register number.
  for (uint32_t spr = 0; spr < 1024; ++spr) {
    const uint32_t field = (spr & 0x1F) << 16 | (spr >> 5) << 11;
    for (uint32_t xo : {339u, 467u, 371u}) words.push_back(0x7C600000 | field | xo << 1);
  }
  // Every BO with a few condition bits, for each branch form.
  for (uint32_t bo = 0; bo < 32; ++bo) {
    for (uint32_t bi : {0u, 2u, 6u, 31u}) {
      const uint32_t fields = bo << 21 | bi << 16;
      for (uint32_t low = 0; low < 4; ++low) {
        words.push_back(0x40000010 | fields | low);
        words.push_back(0x4000FFF0 | fields | low);
      }
      for (uint32_t lk = 0; lk < 2; ++lk) {
        words.push_back(0x4C000020 | fields | lk);
        words.push_back(0x4C000420 | fields | lk);
      }
    }
  }
  for (int i = 0; i < 40000; ++i) words.push_back(random());
  return words;
}

struct Listing {
  std::string mnemonic;
  std::string operands;
};

// Runs objdump over the words; one listing per word, in order.
std::vector<Listing> RunObjdump(const std::vector<uint32_t>& words, const std::filesystem::path& bin,
                                const std::string& options) {
  {
    std::ofstream out(bin, std::ios::binary);
    for (uint32_t word : words) {
      const char bytes[4] = {char(word >> 24), char(word >> 16), char(word >> 8), char(word)};
      out.write(bytes, 4);
    }
  }
  const std::string command = fmt::format("{} -D -z -b binary -m powerpc:common64 -EB -M {} --adjust-vma=0x{:x} '{}'",
                                          kObjdump, options, kBase, bin.string());
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<Listing> listings(words.size());
  if (pipe == nullptr) return {};
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const size_t colon = text.find(":\t");
    if (colon == std::string::npos) continue;
    const uint32_t address = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    const size_t index = (address - kBase) / 4;
    const size_t insn = text.find('\t', colon + 2);
    if (index >= words.size() || insn == std::string::npos) continue;
    std::string body = text.substr(insn + 1);
    if (const size_t symbol = body.find(" <"); symbol != std::string::npos) body.erase(symbol);
    const size_t space = body.find_first_of(" \t");
    Listing& listing = listings[index];
    listing.mnemonic = body.substr(0, space);
    if (space != std::string::npos) {
      const size_t start = body.find_first_not_of(" \t", space);
      if (start != std::string::npos) listing.operands = body.substr(start);
    }
  }
  pclose(pipe);
  return listings;
}

// Rows of our dialect that binutils' Cell and POWER5 dialects leave out: the
// 32-bit segment-register moves and the time-base reads of the classic
// encoding.
bool IsRowOutsideBinutilsDialects(const ppc::OpcodeEntry& entry) {
  static constexpr std::string_view kRows[] = {"mfsr", "mfsrin", "mtsr", "mtsrin", "mftb", "mftbu"};
  for (std::string_view row : kRows) {
    if (entry.mnemonic == row) return true;
  }
  return false;
}

// Cell is the closest dialect and POWER5 with AltiVec answers for our POWER5
// rows (Cell lacks some of them, and shows dcbfl as dcbf with L 1). A word
// that neither knows but that we decode is checked against the POWER2
// dialect for our POWER2 rows, and against all of binutils' dialects for the
// rows that those two leave out; any other row that they do not know is one
// too many.
const Listing& Reference(const ppc::PpcDecoded& ours, const Listing& cell, const Listing& power5,
                         const Listing& power2, const Listing& any) {
  if (ours.entry != nullptr && IsPower5Row(*ours.entry)) return power5;
  if (cell.mnemonic != ".long") return cell;
  if (power5.mnemonic != ".long" || ours.entry == nullptr) return power5;
  if (ours.entry->flags == ppc::kDialectPower2) return power2;
  return IsRowOutsideBinutilsDialects(*ours.entry) && any.mnemonic == ours.entry->mnemonic ? any : power5;
}

bool ObjdumpAvailable() {
  return std::system(fmt::format("{} --version > /dev/null 2>&1", kObjdump).c_str()) == 0;
}

TEST(PpcObjdumpCorpus, DecodesLikeObjdumpOutsideTheReviewedDifferences) {
  if (!ObjdumpAvailable()) GTEST_SKIP() << kObjdump << " is not installed";
  char dir_template[] = "/tmp/ppc_corpus_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::filesystem::path dir(dir_template);

  const std::vector<uint32_t> words = BuildCorpus();
  const std::vector<Listing> cell = RunObjdump(words, dir / "corpus.bin", "cell");
  const std::vector<Listing> power5 = RunObjdump(words, dir / "corpus.bin", "power5,altivec");
  const std::vector<Listing> power2 = RunObjdump(words, dir / "corpus.bin", "pwr2");
  const std::vector<Listing> any = RunObjdump(words, dir / "corpus.bin", "any");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  ASSERT_EQ(cell.size(), words.size());
  ASSERT_EQ(power5.size(), words.size());
  ASSERT_EQ(power2.size(), words.size());
  ASSERT_EQ(any.size(), words.size());

  ppc::DecoderState state;
  std::map<std::string, int> expected_counts;
  // Unexpected differences grouped by the two mnemonics: count and first word.
  std::map<std::pair<std::string, std::string>, std::pair<int, std::string>> failures;
  size_t compared = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t address = kBase + static_cast<uint32_t>(i * 4);
    const uint8_t bytes[4] = {uint8_t(words[i] >> 24), uint8_t(words[i] >> 16), uint8_t(words[i] >> 8),
                              uint8_t(words[i])};
    ppc::PpcDecoded decoded;
    ppc::DisassembleWord(state, bytes, 4, address, decoded);
    if (decoded.entry != nullptr && IsVector128Row(*decoded.entry)) {
      // objdump knows no vector-128 rows, so such a word must be unknown to it.
      EXPECT_EQ(cell[i].mnemonic, ".long") << fmt::format("0x{:08X} is {} for us", words[i], decoded.entry->mnemonic);
      continue;
    }
    ++compared;
    const Listing& theirs = Reference(decoded, cell[i], power5[i], power2[i], any[i]);
    const std::string text = decoded.text;
    const zav::test::Disassembly ours = decoded.entry != nullptr ? zav::test::Disassembly{decoded.entry->mnemonic, text}
                                                                 : zav::test::Disassembly{".long", text.substr(6)};
    if (ours.mnemonic == theirs.mnemonic && ours.operands == theirs.operands) continue;
    const char* reason = zav::test::ExpectedObjdumpDifference(words[i], ours, {theirs.mnemonic, theirs.operands});
    if (reason != nullptr) {
      ++expected_counts[reason];
      continue;
    }
    auto& [count, example] = failures[{ours.mnemonic, theirs.mnemonic}];
    if (count++ == 0) {
      example = fmt::format("0x{:08X}: ours \"{} {}\", objdump \"{} {}\"", words[i], ours.mnemonic, ours.operands,
                            theirs.mnemonic, theirs.operands);
    }
  }
  for (const auto& [reason, count] : expected_counts) {
    std::printf("expected difference (%d words): %s\n", count, reason.c_str());
  }
  EXPECT_GT(compared, words.size() / 2);
  std::string report;
  for (const auto& [mnemonics, group] : failures) {
    report += fmt::format("{} words like {}\n", group.first, group.second);
  }
  EXPECT_TRUE(failures.empty()) << "unexpected differences:\n" << report;
}

}  // namespace
