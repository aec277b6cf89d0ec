/*
 * Fixes the arithmetic of sign extension and branch targets, then checks that the analysis decoder
 * and the disassembler arrive at the same targets. Both target tests read one table, so a row
 * added there is checked against all three implementations.
 */
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codegen/isa/analysis_decoder.h"
#include "codegen/isa/instruction_fields.h"
#include "codegen/isa/ppc_disassembler.h"

namespace zav::codegen {
namespace {

struct SignCase {
  uint32_t value;
  int bits;
  int32_t expected;
};

// A set top bit lowers the value by 2 to the power of the width: 0x8000 in 16 bits is 0x8000 -
// 0x10000 = -0x8000. The full width of 32 has to work too, where the bits are merely read as
// signed.
TEST(InstructionFields, SignExtendTakesTheTopBitOfTheFieldAsTheSign) {
  const SignCase cases[] = {
      {0x0000, 16, 0},           {0x7FFC, 16, 0x7FFC},        {0x8000, 16, -0x8000},
      {0xFFFC, 16, -4},          {0x01FFFFFC, 26, 0x01FFFFFC}, {0x02000000, 26, -0x02000000},
      {0x03FFFFFC, 26, -4},      {0x1F, 5, -1},                {0x0F, 5, 15},
      {0x80000000, 32, INT32_MIN}, {0x7FFFFFFF, 32, INT32_MAX},
  };
  for (const SignCase& c : cases) {
    EXPECT_EQ(fields::SignExtend(c.value, c.bits), c.expected) << fmt::format("0x{:X} in {} bits", c.value, c.bits);
  }
}

// The target is empty for words without a branch displacement, which includes branches through a
// register.
struct BranchCase {
  const char* form;
  uint32_t address;
  uint32_t word;
  std::optional<uint32_t> target;
};

// Every branch form with a displacement: relative and absolute, forwards and
// backwards, the largest displacements, and targets that wrap at either end
// of the address space. Words of other forms have no target.
const BranchCase kBranchCases[] = {
    {"b forwards", 0x82000000, 0x48000100, 0x82000100},
    {"b to itself", 0x82000010, 0x48000000, 0x82000010},
    {"b backwards", 0x82000010, 0x4BFFFFFC, 0x8200000C},
    {"b, largest forward displacement", 0x82000000, 0x49FFFFFC, 0x83FFFFFC},
    {"b, largest backward displacement", 0x82000000, 0x4A000000, 0x80000000},
    {"bl forwards", 0x82000010, 0x48000101, 0x82000110},
    {"b past the top wraps to 0", 0xFFFFFFFC, 0x48000008, 0x00000004},
    {"b below 0 wraps to the top", 0x00000004, 0x4BFFFFF8, 0xFFFFFFFC},
    {"ba", 0x82000010, 0x48000102, 0x00000100},
    {"ba, negative field", 0x82000010, 0x4A000002, 0xFE000000},
    {"ba to the last word", 0x82000010, 0x4BFFFFFE, 0xFFFFFFFC},
    {"bla", 0x82000010, 0x48000103, 0x00000100},
    {"bc forwards", 0x82000100, 0x41820010, 0x82000110},
    {"bc backwards", 0x82000100, 0x4180FFF8, 0x820000F8},
    {"bc, largest forward displacement", 0x82000000, 0x41827FFC, 0x82007FFC},
    {"bc, largest backward displacement", 0x82008000, 0x41828000, 0x82000000},
    {"bcl", 0x82000100, 0x41820009, 0x82000108},
    {"bc below 0 wraps to the top", 0x00000004, 0x4082FFF8, 0xFFFFFFFC},
    {"bc past the top wraps to 0", 0xFFFFFFF0, 0x41820020, 0x00000010},
    {"bca", 0x82000100, 0x41820012, 0x00000010},
    {"bca, negative field", 0x82000100, 0x4180FFFA, 0xFFFFFFF8},
    {"bcla", 0x82000100, 0x4182FFFB, 0xFFFFFFF8},
    {"blr", 0x82000000, 0x4E800020, std::nullopt},
    {"bcctrl", 0x82000000, 0x4E800421, std::nullopt},
    {"addi", 0x82000000, 0x38600001, std::nullopt},
    {"sc", 0x82000000, 0x44000002, std::nullopt},
};

// The two low bits of the word are flags and not part of the displacement. 0x4180FFF8 at
// 0x82000100 holds 0xFFF8, or -8, and gives 0x820000F8; with the absolute bit set the address is
// not added and the result is 0xFFFFFFF8. Relative sums wrap modulo 2^32, so 4 - 8 gives
// 0xFFFFFFFC.
TEST(InstructionFields, BranchTargetOfEveryBranchForm) {
  for (const BranchCase& c : kBranchCases) {
    EXPECT_EQ(fields::BranchTarget(c.address, c.word), c.target) << c.form;
  }
}

// The analysis decoder and the disassembler's operand rows give the same
// targets as the one definition.
TEST(InstructionFields, DecoderAndDisassemblerAgreeWithTheBranchTarget) {
  for (const BranchCase& c : kBranchCases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(DecodeInstruction(c.address, c.word).branchTarget, c.target);
    // The decoder must report an empty target for these rows as well; their disassembly has no
    // target to compare.
    if (!c.target) continue;
    // The disassembler reads guest memory, so the word is laid out most significant byte first.
    const uint8_t bytes[4] = {uint8_t(c.word >> 24), uint8_t(c.word >> 16), uint8_t(c.word >> 8), uint8_t(c.word)};
    ppc::PpcDecoded decoded;
    // An assertion, because the text is of no use when the word was not decoded.
    ASSERT_EQ(ppc::DisassembleWord(ppc::ThreadDecoderState(), bytes, 4, c.address, decoded), 4);
    const std::string text = decoded.text;
    const std::string shown = fmt::format("0x{:x}", *c.target);
    // Only the end of the text is compared, since the mnemonic and any condition operands come
    // first. The 0x in the expected text keeps a short target such as 0x100 from matching the tail
    // of a longer number.
    EXPECT_TRUE(text.ends_with(shown)) << text;
  }
}

}  // namespace
}  // namespace zav::codegen
