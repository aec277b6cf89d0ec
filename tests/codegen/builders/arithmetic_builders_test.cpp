/*
 * Checks the C++ text that the arithmetic builders produce for single instruction words. The table
 * pairs each word with its exact output and is run by the shared BuilderTextTable suite, using the
 * plain "ctx." names. The two tests after it turn on register locals and look at the usage record
 * as well, because a register that is named but not recorded, or recorded but not named, would not
 * match the emitted lines.
 */
#include <algorithm>

#include "codegen/builders/builder_text_support.h"

namespace zav::codegen::testing_support {
namespace {

// Carry comes from the low 32 bits, though the sums are 64 bits wide. With r4 = 0xFFFFFFFF, r5 = 0
// and carry 1, the first adde comparison is false, but the second sees 0 < 1 and sets the carry.
// It goes through temp because the sum still needs the old carry, and it precedes the sum because
// the destination may also be a source, as in adde r3,r3,r3. For addic the bound is the inverted
// immediate: 1 gives 4294967294. Division yields 0 for a zero divisor and for the minimum divided
// by -1, both undefined in C++.
constexpr TextCase kArithmetic[] = {
    {"add. r3,r4,r5", 0x7C642A15,
     "\tctx.r3.u64 = ctx.r4.u64 + ctx.r5.u64;\n\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"addc r3,r4,r5", 0x7C642814,
     "\tctx.xer.ca = ctx.r4.u32 + ctx.r5.u32 < ctx.r4.u32;\n\tctx.r3.u64 = ctx.r4.u64 + ctx.r5.u64;\n"},
    {"adde r3,r3,r3", 0x7C631914,
     "\ttemp.u8 = (ctx.r3.u32 + ctx.r3.u32 < ctx.r3.u32) | (ctx.r3.u32 + ctx.r3.u32 + ctx.xer.ca < ctx.xer.ca);\n"
     "\tctx.r3.u64 = ctx.r3.u64 + ctx.r3.u64 + ctx.xer.ca;\n\tctx.xer.ca = temp.u8;\n"},
    {"addi r3,r1,-16", 0x3861FFF0, "\tctx.r3.s64 = ctx.r1.s64 + -16;\n"},
    {"addis r3,r4,0x8000", 0x3C648000, "\tctx.r3.s64 = ctx.r4.s64 + -2147483648;\n"},
    {"addic r3,r3,1", 0x30630001, "\tctx.xer.ca = ctx.r3.u32 > 4294967294;\n\tctx.r3.s64 = ctx.r3.s64 + 1;\n"},
    {"addic r3,r4,0", 0x30640000, "\tctx.xer.ca = ctx.r4.u32 > 4294967295;\n\tctx.r3.s64 = ctx.r4.s64 + 0;\n"},
    {"addic. r3,r4,-1", 0x3464FFFF,
     "\tctx.xer.ca = ctx.r4.u32 > 0;\n\tctx.r3.s64 = ctx.r4.s64 + -1;\n"
     "\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"addme r3,r4", 0x7C6401D4,
     "\ttemp.u8 = (ctx.r4.u32 + 0xFFFFFFFFu < ctx.r4.u32) | (ctx.r4.u32 + 0xFFFFFFFFu + ctx.xer.ca < ctx.xer.ca);\n"
     "\tctx.r3.u64 = ctx.r4.u64 + ctx.xer.ca + 0xFFFFFFFFFFFFFFFFull;\n\tctx.xer.ca = temp.u8;\n"},
    {"addze. r3,r4", 0x7C640195,
     "\ttemp.s64 = ctx.r4.s64 + ctx.xer.ca;\n\tctx.xer.ca = temp.u32 < ctx.r4.u32;\n\tctx.r3.s64 = temp.s64;\n"
     "\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"subf r3,r4,r5", 0x7C642850, "\tctx.r3.u64 = ctx.r5.u64 - ctx.r4.u64;\n"},
    {"subfc r3,r4,r5", 0x7C642810,
     "\tctx.xer.ca = ctx.r5.u32 >= ctx.r4.u32;\n\tctx.r3.u64 = ctx.r5.u64 - ctx.r4.u64;\n"},
    {"subfe r3,r4,r5", 0x7C642910,
     "\ttemp.u8 = (~ctx.r4.u32 + ctx.r5.u32 < ~ctx.r4.u32) | (~ctx.r4.u32 + ctx.r5.u32 + ctx.xer.ca < ctx.xer.ca);\n"
     "\tctx.r3.u64 = ~ctx.r4.u64 + ctx.r5.u64 + ctx.xer.ca;\n\tctx.xer.ca = temp.u8;\n"},
    {"subfic r3,r4,-1", 0x2064FFFF,
     "\tctx.xer.ca = ctx.r4.u32 <= 4294967295;\n\tctx.r3.u64 = static_cast<uint64_t>(-1) - ctx.r4.u64;\n"},
    {"subfic r3,r4,100", 0x20640064,
     "\tctx.xer.ca = ctx.r4.u32 <= 100;\n\tctx.r3.u64 = static_cast<uint64_t>(100) - ctx.r4.u64;\n"},
    {"subfme r3,r4", 0x7C6401D0,
     "\ttemp.u8 = (~ctx.r4.u32 + 0xFFFFFFFFu < ~ctx.r4.u32) | (~ctx.r4.u32 + 0xFFFFFFFFu + ctx.xer.ca < ctx.xer.ca);\n"
     "\tctx.r3.u64 = ~ctx.r4.u64 + ctx.xer.ca + 0xFFFFFFFFFFFFFFFFull;\n\tctx.xer.ca = temp.u8;\n"},
    {"subfze r3,r4", 0x7C640190,
     "\ttemp.u8 = ~ctx.r4.u32 + ctx.xer.ca < ~ctx.r4.u32;\n\tctx.r3.u64 = ~ctx.r4.u64 + ctx.xer.ca;\n"
     "\tctx.xer.ca = temp.u8;\n"},
    {"neg r3,r4", 0x7C6400D0, "\tctx.r3.s64 = static_cast<int64_t>(-ctx.r4.u64);\n"},
    {"mullw r3,r4,r5", 0x7C6429D6, "\tctx.r3.s64 = int64_t(ctx.r4.s32) * int64_t(ctx.r5.s32);\n"},
    {"mulhw r3,r4,r5", 0x7C642896, "\tctx.r3.s64 = (int64_t(ctx.r4.s32) * int64_t(ctx.r5.s32)) >> 32;\n"},
    {"mulhwu r3,r4,r5", 0x7C642816, "\tctx.r3.u64 = (uint64_t(ctx.r4.u32) * uint64_t(ctx.r5.u32)) >> 32;\n"},
    {"mulli r3,r4,-7", 0x1C64FFF9, "\tctx.r3.s64 = static_cast<int64_t>(ctx.r4.u64 * static_cast<uint64_t>(-7));\n"},
    {"mulld. r3,r4,r5", 0x7C6429D3,
     "\tctx.r3.s64 = static_cast<int64_t>(ctx.r4.u64 * ctx.r5.u64);\n"
     "\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"mulhd r3,r4,r5", 0x7C642892,
     "\tctx.r3.s64 = static_cast<int64_t>((static_cast<__int128>(static_cast<int64_t>(ctx.r4.s64)) * "
     "static_cast<__int128>(static_cast<int64_t>(ctx.r5.s64))) >> 64);\n"},
    {"mulhdu r3,r4,r5", 0x7C642812,
     "\tctx.r3.u64 = static_cast<uint64_t>((static_cast<__uint128_t>(ctx.r4.u64) * "
     "static_cast<__uint128_t>(ctx.r5.u64)) >> 64);\n"},
    {"divw r3,r4,r5", 0x7C642BD6,
     "\tctx.r3.u64 = uint32_t((ctx.r5.s32 && !(ctx.r4.s32 == INT32_MIN && ctx.r5.s32 == -1)) ? "
     "ctx.r4.s32 / ctx.r5.s32 : 0);\n"},
    {"divwu r3,r4,r5", 0x7C642B96, "\tctx.r3.u64 = uint32_t(ctx.r5.u32 ? ctx.r4.u32 / ctx.r5.u32 : 0);\n"},
    {"divd. r3,r4,r5", 0x7C642BD3,
     "\tctx.r3.s64 = (ctx.r5.s64 && !(ctx.r4.s64 == INT64_MIN && ctx.r5.s64 == -1)) ? ctx.r4.s64 / ctx.r5.s64 : 0;\n"
     "\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"divdu r3,r4,r5", 0x7C642B92, "\tctx.r3.u64 = ctx.r5.u64 ? ctx.r4.u64 / ctx.r5.u64 : 0;\n"},
    // The overflow-enable forms have no builder.
    {"addo r3,r4,r5", 0x7C642E14, "\t// UNIMPLEMENTED: addo\n\tZAV_UNIMPLEMENTED(0x82000000, \"addo\");\n"},
};

// Each row becomes a test of its own, so covering another instruction takes only a new row.
INSTANTIATE_TEST_SUITE_P(Arithmetic, BuilderTextTable, ::testing::ValuesIn(kArithmetic));

// A builder names, and so records, only the registers its lines name.
TEST_F(BuilderText, ArithmeticNamesTheLocalsItUses) {
  // The switches have to be set before anything is emitted, since they decide whether a register
  // is written as a local or through ctx.
  config.non_argument_as_local = true;
  config.cr_as_local = true;
  config.xer_as_local = true;
  // Both words feed the same usage record, so the checks below see the union of what the two
  // builders named.
  const auto texts = emitEach({0x7D805A15, 0x7D8B00D0});  // add. r12,r0,r11; neg r12,r11
  EXPECT_EQ(texts[0], "\tr12.u64 = r0.u64 + r11.u64;\n\tcr0.compare<int32_t>(r12.s32, 0, xer);\n");
  EXPECT_EQ(texts[1], "\tr12.s64 = static_cast<int64_t>(-r11.u64);\n");
  EXPECT_TRUE(usage.r[0] && usage.r[11] && usage.r[12] && usage.cr[0] && usage.xer);
  // Neither instruction needs a carry worked out beforehand, so no scratch local may be asked for.
  EXPECT_FALSE(usage.temp);
  // Only cr0 is named by the record form; marking more fields would declare locals that no line
  // uses.
  EXPECT_EQ(std::count(usage.cr.begin(), usage.cr.end(), true), 1);
}

TEST_F(BuilderText, TwoRegisterFormsDoNotNameTheEmptyOperand) {
  config.non_argument_as_local = true;
  // Emitted alone on purpose: in the test above the add already marks r0, which would hide a stray
  // request for operand 2.
  emitOne(0x7D8B00D0);  // neg r12,r11: operand 2 holds 0, which is r0
  EXPECT_FALSE(usage.r[0]);
  EXPECT_TRUE(usage.r[11] && usage.r[12]);
}

}  // namespace
}  // namespace zav::codegen::testing_support
