/*
 * Classifies an instruction word with one lookup, by primary opcode and low eleven bits, in a
 * table expanded from the decode rows at compile time. A second compile-time table leads from an
 * identifier to its information row. DecodeInstruction takes the raw identifier, reads form and
 * branch target through it, and replaces it by a simplified one last. The predicates on
 * DecodedInstruction then work from the stored identifier and word.
 */
#include "codegen/isa/analysis_decoder.h"

#include <array>
#include <bit>
#include <cstddef>

#include "codegen/isa/analysis_decoder_tables.h"
#include "codegen/isa/instruction_fields.h"

namespace zav::codegen {
namespace {

using decoder_tables::kDecodeRows;
using decoder_tables::kInfoRows;

constexpr uint32_t kLowBits = 2048;  // the identifier depends on the low eleven bits only
constexpr size_t kIdCount = 337;     // identifiers 0 to 336

using PrimaryTable = std::array<InstructionId, kLowBits>;

// One dense table per primary opcode, indexed by the word's low eleven bits.
// Two rows claiming one encoding stop the build.
constexpr std::array<PrimaryTable, 64> BuildDecodeTable() {
  // Zero-filled slots equal kUnknown, so an encoding that no row claims decodes as unknown.
  std::array<PrimaryTable, 64> table{};
  for (const auto& row : kDecodeRows) {
    // Visit every encoding of the row: its value with each subset of the free bits.
    if ((row.value & ~row.mask) != 0) throw "decode row value outside its mask";
    const uint32_t free_bits = ~uint32_t{row.mask} & (kLowBits - 1);
    uint32_t subset = free_bits;
    while (true) {
      InstructionId& slot = table[row.primary][row.value | subset];
      if (slot != insn::kUnknown) throw "overlapping decode rows";
      slot = row.id;
      if (subset == 0) break;
      // Steps to the next smaller subset of the free bits: free bits 101 give 101, 100, 001, 000.
      // The zero test must come before this step, which would turn 0 back into the full set.
      subset = (subset - 1) & free_bits;
    }
  }
  return table;
}

// Zero cannot mark a missing row, because it is the index of the first one.
constexpr uint16_t kNoRow = 0xFFFF;

constexpr std::array<uint16_t, kIdCount> BuildInfoIndex() {
  std::array<uint16_t, kIdCount> index{};
  index.fill(kNoRow);
  for (size_t i = 0; i < std::size(kInfoRows); ++i) {
    const InstructionId id = kInfoRows[i].id;
    if (id == insn::kUnknown || id >= kIdCount || index[id] != kNoRow) throw "bad info row";
    index[id] = static_cast<uint16_t>(i);
  }
  return index;
}

// Being constexpr forces the builders to run in the compiler, where a reached throw is a build
// error.
constexpr std::array<PrimaryTable, 64> kDecodeTable = BuildDecodeTable();
constexpr std::array<uint16_t, kIdCount> kInfoIndex = BuildInfoIndex();
// Adding or removing an information row means changing this count too.
static_assert(std::size(kInfoRows) == 272);

constexpr uint32_t kBlrWord = 0x4E800020;
constexpr uint32_t kBctrWord = 0x4E800420;
constexpr uint32_t kNopWord = 0x60000000;
constexpr uint32_t kBoBranchAlways = 20;
constexpr uint32_t kSprLr = 8;
constexpr uint32_t kSprCtr = 9;

uint32_t Field(uint32_t word, int shift) { return (word >> shift) & 0x1F; }

InstructionId Simplify(InstructionId id, uint32_t word) {
  if (word == kBlrWord) return insn::kBclr;
  if (word == kBctrWord) return insn::kBcctr;
  if (word == kNopWord) return insn::kNop;
  switch (id) {
    case insn::kAddi:
      // A zero rA field in addi and addis means the value 0, not register r0, so the instruction
      // just loads its immediate.
      return Field(word, 16) == 0 ? insn::kLi : id;
    case insn::kAddis:
      return Field(word, 16) == 0 ? insn::kLis : id;
    case insn::kOr:
      return Field(word, 21) == Field(word, 11) ? insn::kMr : id;
    case insn::kMfspr:
    case insn::kMtspr: {
      // The two five-bit halves of the SPR number are stored swapped. For 0x7C0802A6 the field at
      // bit 16 is 8 and the other is 0, giving 8, the link register.
      const uint32_t spr = ((word >> 6) & 0x3E0) | Field(word, 16);
      const bool from = id == insn::kMfspr;
      if (spr == kSprLr) return from ? insn::kMflr : insn::kMtlr;
      if (spr == kSprCtr) return from ? insn::kMfctr : insn::kMtctr;
      return id;
    }
    default:
      return id;
  }
}

uint32_t BigEndianInMemory(uint32_t word) {
  if constexpr (std::endian::native == std::endian::little) return std::byteswap(word);
  return word;
}

}  // namespace

InstructionId DecodeInstructionId(uint32_t word) {
  return kDecodeTable[word >> 26][word & (kLowBits - 1)];
}

const InstructionInfo& GetInstructionInfo(InstructionId id) {
  if (id >= kIdCount || kInfoIndex[id] == kNoRow) return decoder_tables::kUnknownInfo;
  return kInfoRows[kInfoIndex[id]];
}

DecodedInstruction DecodeInstruction(uint32_t address, uint32_t word) {
  DecodedInstruction result;
  result.address = address;
  result.memoryWord = BigEndianInMemory(word);
  result.word = word;
  result.id = DecodeInstructionId(word);
  const InstructionInfo& info = GetInstructionInfo(result.id);
  result.form = info.form;
  if (info.kind == InstructionKind::kBranch) result.branchTarget = fields::BranchTarget(address, word);
  // Must stay last: mr, nop, li and lis have no information row, so an earlier change would lose
  // their form.
  result.id = Simplify(result.id, word);
  return result;
}

bool DecodedInstruction::isBranch() const {
  return GetInstructionInfo(id).kind == InstructionKind::kBranch;
}

bool DecodedInstruction::isCall() const {
  switch (id) {
    case insn::kBl:
    case insn::kBla:
    case insn::kBcl:
    case insn::kBcla:
    case insn::kBclrl:
    case insn::kBcctrl:
      return true;
    default:
      return false;
  }
}

bool DecodedInstruction::isBlr() const { return word == kBlrWord && id == insn::kBclr; }

bool DecodedInstruction::isConditionalBranch() const {
  if (id >= insn::kBc && id <= insn::kBcla) return true;
  // The BO field of 0x4D820020 is 12, hence conditional; that of 0x4E800020 is 20, hence not.
  if (id >= insn::kBclr && id <= insn::kBcctrl) return Field(word, 21) != kBoBranchAlways;
  return false;
}

}  // namespace zav::codegen
