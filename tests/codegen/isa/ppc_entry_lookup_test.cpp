#include <cstdint>
#include <random>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codegen/isa/ppc_disassembler.h"

// The disassembler finds a word's entry through an index; the entry must be
// the one a walk over the table finds: the first entry of the word's primary
// opcode, in table order, whose mask and dialect match and whose operand
// extractors accept the word.
namespace {

namespace ppc = zav::codegen::ppc;

const ppc::OpcodeEntry* FirstInTable(uint32_t word, uint32_t dialect) {
  for (const ppc::OpcodeEntry& entry : ppc::OpcodeTable()) {
    if (entry.opcode >> 26 != word >> 26) continue;
    if ((word & entry.mask) != entry.opcode || (entry.flags & dialect) == 0) continue;
    bool invalid = false;
    for (uint8_t operand : entry.operands) {
      if (operand == ppc::kNoOperand) break;
      const ppc::OperandDesc& desc = ppc::OperandTable()[operand];
      if (desc.extract != nullptr) desc.extract(word, dialect, &invalid);
    }
    if (!invalid) return &entry;
  }
  return nullptr;
}

const ppc::OpcodeEntry* Decoded(uint32_t word) {
  const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
  ppc::PpcDecoded decoded;
  ppc::DisassembleWord(ppc::ThreadDecoderState(), bytes, 4, 0x82000000, decoded);
  return decoded.entry;
}

// Words of every primary opcode: every extended-opcode field of the forms
// that have one, every BO and BI of the conditional branches, and random
// fields around them.
std::vector<uint32_t> Words() {
  std::mt19937 random(1063);
  std::vector<uint32_t> words;
  for (uint32_t primary = 0; primary < 64; ++primary) {
    for (int i = 0; i < 256; ++i) words.push_back(primary << 26 | (random() & 0x03FFFFFF));
  }
  for (uint32_t low = 0; low < 2048; ++low) {
    for (uint32_t primary : {4u, 19u, 31u, 59u, 63u}) {
      words.push_back(primary << 26 | (random() & 0x03FFF800) | low);
      words.push_back(primary << 26 | low);
    }
    words.push_back(30u << 26 | (random() & 0x03FF0000) | (low << 5 & 0xFFE0) | (low & 0x1F));
  }
  for (uint32_t bo_bi = 0; bo_bi < 1024; ++bo_bi) {
    for (uint32_t low : {0u, 1u, 2u, 3u, 0x40u, 0x7FFCu, 0x8001u}) {
      words.push_back(16u << 26 | bo_bi << 16 | low);
      words.push_back(19u << 26 | bo_bi << 16 | 16u << 1 | (low & 1));
      words.push_back(19u << 26 | bo_bi << 16 | 528u << 1 | (low & 1));
    }
  }
  return words;
}

TEST(PpcEntryLookup, FindsTheEntryAWalkOverTheTableFinds) {
  const uint32_t dialect = ppc::ThreadDecoderState().dialect;
  ASSERT_EQ(dialect & ppc::kDialectAny, 0u) << "the walk below has no second pass";
  size_t decoded = 0;
  for (const uint32_t word : Words()) {
    const ppc::OpcodeEntry* expected = FirstInTable(word, dialect);
    ASSERT_EQ(Decoded(word), expected) << fmt::format("word 0x{:08X}: {} expected", word,
                                                      expected != nullptr ? expected->mnemonic : "no entry");
    decoded += expected != nullptr;
  }
  EXPECT_GT(decoded, 10000u) << "the words reach the entries";
}

}  // namespace
