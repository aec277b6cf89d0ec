/*
 * Checks the text of the integer compares, in register and immediate forms, at 32 and 64 bits. The
 * table runs through the shared parameterized test one word at a time; a separate test turns on
 * local names and also inspects the usage record.
 */
#include "codegen/builders/builder_text_support.h"

namespace zav::codegen::testing_support {
namespace {

// The low half 0xFFFF is -1 for cmpwi but 65535 for cmplwi, so signedness must reach both the
// template type and the immediate.
constexpr TextCase kCompares[] = {
    {"cmpwi cr0,r3,-1", 0x2C03FFFF, "\tctx.cr0.compare<int32_t>(ctx.r3.s32, -1, ctx.xer);\n"},
    {"cmplwi cr0,r3,0xFFFF", 0x2803FFFF, "\tctx.cr0.compare<uint32_t>(ctx.r3.u32, 65535, ctx.xer);\n"},
    {"cmpd cr7,r3,r4", 0x7FA32000, "\tctx.cr7.compare<int64_t>(ctx.r3.s64, ctx.r4.s64, ctx.xer);\n"},
    {"cmpw cr1,r4,r5", 0x7C842800, "\tctx.cr1.compare<int32_t>(ctx.r4.s32, ctx.r5.s32, ctx.xer);\n"},
    {"cmplw cr2,r4,r5", 0x7D042840, "\tctx.cr2.compare<uint32_t>(ctx.r4.u32, ctx.r5.u32, ctx.xer);\n"},
    {"cmpld cr3,r4,r5", 0x7DA42840, "\tctx.cr3.compare<uint64_t>(ctx.r4.u64, ctx.r5.u64, ctx.xer);\n"},
    {"cmpdi cr4,r4,-32768", 0x2E248000, "\tctx.cr4.compare<int64_t>(ctx.r4.s64, -32768, ctx.xer);\n"},
    {"cmpldi cr5,r4,0x8000", 0x2AA48000, "\tctx.cr5.compare<uint64_t>(ctx.r4.u64, 32768, ctx.xer);\n"},
    {"cmpw r3,r4", 0x7C032000, "\tctx.cr0.compare<int32_t>(ctx.r3.s32, ctx.r4.s32, ctx.xer);\n"},
};

INSTANTIATE_TEST_SUITE_P(Compare, BuilderTextTable, ::testing::ValuesIn(kCompares));

TEST_F(BuilderText, CompareNamesLocalFieldAndXer) {
  config.cr_as_local = true;
  config.xer_as_local = true;
  EXPECT_EQ(emitOne(0x7FA32000), "\tcr7.compare<int64_t>(ctx.r3.s64, ctx.r4.s64, xer);\n");
  // The usage record must name exactly what the text refers to as a local.
  EXPECT_TRUE(usage.cr[7] && usage.xer);
  EXPECT_FALSE(usage.cr[0]);
}

}  // namespace
}  // namespace zav::codegen::testing_support
