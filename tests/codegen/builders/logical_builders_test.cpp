/*
 * Checks the exact C++ text emitted for PowerPC logical, rotate, shift and condition-register
 * instructions given as encoded words. Most cases are rows of one table, run through a
 * parameterized suite that pairs a word with its expected text. RotateMask is checked directly.
 * The fixture tests cover what a single line of text doesn't show: which registers are recorded as
 * used, and how device-base marks pass from one instruction to the next within a sequence, so
 * there the order of the words matters.
 */
#include "codegen/builders/builder_text_support.h"
#include "codegen/builders/logical.h"

namespace zav::codegen::testing_support {
namespace {

// The 32-bit rotates work on the source word copied into both halves, so a wrapping mask also
// fills the upper half: rlwinm with bits 31 to 0 keeps 0xFFFFFFFF80000001. Shifts by register test
// the bit for the word size first, because C++ leaves a shift by the full width undefined; slw by
// 40 gives 0. Right arithmetic shifts set the carry for a negative source that loses set bits:
// srawi by 4 of -17 finds 0xF in the low bits, sets the carry and gives -2.
constexpr TextCase kLogical[] = {
    {"and r3,r4,r5", 0x7C832838, "\tctx.r3.u64 = ctx.r4.u64 & ctx.r5.u64;\n"},
    {"andc. r3,r4,r5", 0x7C832879,
     "\tctx.r3.u64 = ctx.r4.u64 & ~ctx.r5.u64;\n\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"nand r3,r4,r5", 0x7C832BB8, "\tctx.r3.u64 = ~(ctx.r4.u64 & ctx.r5.u64);\n"},
    {"nor r3,r4,r5", 0x7C8328F8, "\tctx.r3.u64 = ~(ctx.r4.u64 | ctx.r5.u64);\n"},
    {"not r3,r4", 0x7C8320F8, "\tctx.r3.u64 = ~ctx.r4.u64;\n"},
    {"or r3,r4,r5", 0x7C832B78, "\tctx.r3.u64 = ctx.r4.u64 | ctx.r5.u64;\n"},
    {"orc r3,r4,r5", 0x7C832B38, "\tctx.r3.u64 = ctx.r4.u64 | ~ctx.r5.u64;\n"},
    {"xor r3,r4,r5", 0x7C832A78, "\tctx.r3.u64 = ctx.r4.u64 ^ ctx.r5.u64;\n"},
    {"eqv r3,r4,r5", 0x7C832A38, "\tctx.r3.u64 = ~(ctx.r4.u64 ^ ctx.r5.u64);\n"},
    {"andi. r3,r4,0", 0x70830000,
     "\tctx.r3.u64 = ctx.r4.u64 & 0;\n\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"andis. r3,r4,0x8000", 0x74838000,
     "\tctx.r3.u64 = ctx.r4.u64 & 2147483648;\n\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"ori r3,r4,0xFFFF", 0x6083FFFF, "\tctx.r3.u64 = ctx.r4.u64 | 65535;\n"},
    {"oris r3,r4,0x7FC8", 0x64837FC8, "\tctx.r3.u64 = ctx.r4.u64 | 2143813632;\n"},
    {"xori r3,r4,1", 0x68830001, "\tctx.r3.u64 = ctx.r4.u64 ^ 1;\n"},
    {"xoris r3,r4,0xFFFF", 0x6C83FFFF, "\tctx.r3.u64 = ctx.r4.u64 ^ 4294901760;\n"},
    {"cntlzw r3,r4", 0x7C830034, "\tctx.r3.u64 = ctx.r4.u32 == 0 ? 32 : __builtin_clz(ctx.r4.u32);\n"},
    {"cntlzd. r3,r4", 0x7C830075,
     "\tctx.r3.u64 = ctx.r4.u64 == 0 ? 64 : __builtin_clzll(ctx.r4.u64);\n"
     "\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"extsb r3,r4", 0x7C830774, "\tctx.r3.s64 = ctx.r4.s8;\n"},
    {"extsh r3,r4", 0x7C830734, "\tctx.r3.s64 = ctx.r4.s16;\n"},
    {"extsw r3,r4", 0x7C8307B4, "\tctx.r3.s64 = ctx.r4.s32;\n"},
    {"rlwinm r3,r4,2,0,29", 0x5483103A,
     "\tctx.r3.u64 = __builtin_rotateleft64(ctx.r4.u32 | (ctx.r4.u64 << 32), 2) & 0xFFFFFFFC;\n"},
    {"rlwinm r3,r4,0,31,0", 0x548307C0,
     "\tctx.r3.u64 = __builtin_rotateleft64(ctx.r4.u32 | (ctx.r4.u64 << 32), 0) & 0xFFFFFFFF80000001;\n"},
    {"rlwinm. r3,r4,1,0,30", 0x5483083D,
     "\tctx.r3.u64 = __builtin_rotateleft64(ctx.r4.u32 | (ctx.r4.u64 << 32), 1) & 0xFFFFFFFE;\n"
     "\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"rlwimi r3,r4,8,24,31", 0x5083463E,
     "\tctx.r3.u64 = (__builtin_rotateleft64(ctx.r4.u32 | (ctx.r4.u64 << 32), 8) & 0xFF) | "
     "(ctx.r3.u64 & 0xFFFFFFFFFFFFFF00);\n"},
    {"rlwnm r3,r4,r5,16,15", 0x5C832C1E,
     "\tctx.r3.u64 = __builtin_rotateleft64(ctx.r4.u32 | (ctx.r4.u64 << 32), ctx.r5.u8 & 0x1F) & "
     "0xFFFFFFFFFFFFFFFF;\n"},
    {"rotlwi r3,r4,16", 0x5483803E, "\tctx.r3.u64 = __builtin_rotateleft32(ctx.r4.u32, 16);\n"},
    {"rotlw r3,r4,r5", 0x5C83283E, "\tctx.r3.u64 = __builtin_rotateleft32(ctx.r4.u32, ctx.r5.u8 & 0x1F);\n"},
    {"clrlwi r3,r4,1", 0x5483007E, "\tctx.r3.u64 = ctx.r4.u32 & 0x7FFFFFFF;\n"},
    {"clrlwi r3,r4,31", 0x548307FE, "\tctx.r3.u64 = ctx.r4.u32 & 0x1;\n"},
    {"rldicl r3,r4,4,63", 0x788327E0, "\tctx.r3.u64 = __builtin_rotateleft64(ctx.r4.u64, 4) & 0x1;\n"},
    {"rldicr r3,r4,8,63", 0x788347E4,
     "\tctx.r3.u64 = __builtin_rotateleft64(ctx.r4.u64, 8) & 0xFFFFFFFFFFFFFFFF;\n"},
    {"rldic r3,r4,0,16", 0x78830408, "\tctx.r3.u64 = ctx.r4.u64 & 0xFFFFFFFFFFFF;\n"},
    {"rldic r3,r4,8,16", 0x78834408, "\tctx.r3.u64 = __builtin_rotateleft64(ctx.r4.u64, 8) & 0xFFFFFFFFFF00;\n"},
    {"rldimi r3,r4,0,32", 0x7883002C,
     "\tctx.r3.u64 = (__builtin_rotateleft64(ctx.r4.u64, 0) & 0xFFFFFFFF) | (ctx.r3.u64 & 0xFFFFFFFF00000000);\n"},
    {"rldcl r3,r4,r5,8", 0x78832A10,
     "\tctx.r3.u64 = __builtin_rotateleft64(ctx.r4.u64, ctx.r5.u8 & 0x3F) & 0xFFFFFFFFFFFFFF;\n"},
    {"rldcr r3,r4,r5,55", 0x78832DF2,
     "\tctx.r3.u64 = __builtin_rotateleft64(ctx.r4.u64, ctx.r5.u8 & 0x3F) & 0xFFFFFFFFFFFFFF00;\n"},
    {"rotldi r3,r4,8", 0x78834000, "\tctx.r3.u64 = __builtin_rotateleft64(ctx.r4.u64, 8);\n"},
    {"rotld r3,r4,r5", 0x78832810,
     "\tctx.r3.u64 = __builtin_rotateleft64(ctx.r4.u64, ctx.r5.u8 & 0x3F) & 0xFFFFFFFFFFFFFFFF;\n"},
    {"slw r3,r4,r5", 0x7C832830, "\tctx.r3.u64 = ctx.r5.u8 & 0x20 ? 0 : (ctx.r4.u32 << (ctx.r5.u8 & 0x3F));\n"},
    {"srw r3,r4,r5", 0x7C832C30, "\tctx.r3.u64 = ctx.r5.u8 & 0x20 ? 0 : (ctx.r4.u32 >> (ctx.r5.u8 & 0x3F));\n"},
    {"sld r3,r4,r5", 0x7C832836, "\tctx.r3.u64 = ctx.r5.u8 & 0x40 ? 0 : (ctx.r4.u64 << (ctx.r5.u8 & 0x7F));\n"},
    {"srd r3,r4,r5", 0x7C832C36, "\tctx.r3.u64 = ctx.r5.u8 & 0x40 ? 0 : (ctx.r4.u64 >> (ctx.r5.u8 & 0x7F));\n"},
    // The carry of an amount of the word size or more is taken before the
    // amount is clamped.
    {"sraw. r3,r4,r5", 0x7C832E31,
     "\ttemp.u32 = ctx.r5.u32 & 0x3F;\n"
     "\tctx.xer.ca = (ctx.r4.s32 < 0) & ((temp.u32 > 0x1F) || "
     "((uint32_t(ctx.r4.s32 >> temp.u32) << temp.u32) != ctx.r4.u32));\n"
     "\tif (temp.u32 > 0x1F) temp.u32 = 0x1F;\n\tctx.r3.s64 = ctx.r4.s32 >> temp.u32;\n"
     "\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"srad r3,r4,r5", 0x7C832E34,
     "\ttemp.u64 = ctx.r5.u64 & 0x7F;\n"
     "\tctx.xer.ca = (ctx.r4.s64 < 0) & ((temp.u64 > 0x3F) || "
     "((uint64_t(ctx.r4.s64 >> temp.u64) << temp.u64) != ctx.r4.u64));\n"
     "\tif (temp.u64 > 0x3F) temp.u64 = 0x3F;\n\tctx.r3.s64 = ctx.r4.s64 >> temp.u64;\n"},
    {"srawi r3,r3,0", 0x7C630670, "\tctx.xer.ca = 0;\n\tctx.r3.s64 = ctx.r3.s32;\n"},
    {"srawi r3,r4,4", 0x7C832670,
     "\tctx.xer.ca = (ctx.r4.s32 < 0) & ((ctx.r4.u32 & 0xF) != 0);\n\tctx.r3.s64 = ctx.r4.s32 >> 4;\n"},
    {"sradi r3,r4,0", 0x7C830674, "\tctx.xer.ca = 0;\n\tctx.r3.s64 = ctx.r4.s64;\n"},
    {"sradi r3,r4,40", 0x7C834676,
     "\tctx.xer.ca = (ctx.r4.s64 < 0) & ((ctx.r4.u64 & 0xFFFFFFFFFF) != 0);\n\tctx.r3.s64 = ctx.r4.s64 >> 40;\n"},
    {"crand 0,1,2", 0x4C011202, "\tctx.cr0.lt = ctx.cr0.gt & ctx.cr0.eq;\n"},
    {"crandc 6,0,1", 0x4CC00902, "\tctx.cr1.eq = ctx.cr0.lt & !(ctx.cr0.gt);\n"},
    {"crnand 31,30,29", 0x4FFEE9C2, "\tctx.cr7.so = !(ctx.cr7.eq & ctx.cr7.gt);\n"},
    {"cror 2,6,10", 0x4C465382, "\tctx.cr0.eq = ctx.cr1.eq | ctx.cr2.eq;\n"},
    {"crorc 3,4,5", 0x4C642B42, "\tctx.cr0.so = ctx.cr1.lt | !(ctx.cr1.gt);\n"},
    {"crnor 8,9,10", 0x4D095042, "\tctx.cr2.lt = !(ctx.cr2.gt | ctx.cr2.eq);\n"},
    {"crxor 6,0,1", 0x4CC00982, "\tctx.cr1.eq = ctx.cr0.lt ^ ctx.cr0.gt;\n"},
    {"creqv 6,0,1", 0x4CC00A42, "\tctx.cr1.eq = !(ctx.cr0.lt ^ ctx.cr0.gt);\n"},
    // The aliases of equal source bits are their base operation.
    {"crset 6 (creqv 6,6,6)", 0x4CC63242, "\tctx.cr1.eq = !(ctx.cr1.eq ^ ctx.cr1.eq);\n"},
    {"crclr 6 (crxor 6,6,6)", 0x4CC63182, "\tctx.cr1.eq = ctx.cr1.eq ^ ctx.cr1.eq;\n"},
    {"crmove 5,7 (cror 5,7,7)", 0x4CA73B82, "\tctx.cr1.gt = ctx.cr1.so | ctx.cr1.so;\n"},
    {"crnot 2,3 (crnor 2,3,3)", 0x4C431842, "\tctx.cr0.eq = !(ctx.cr0.so | ctx.cr0.so);\n"},
    {"crnot 31,31 (crnor 31,31,31)", 0x4FFFF842, "\tctx.cr7.so = !(ctx.cr7.so | ctx.cr7.so);\n"},
};

// A row added to the table becomes a test of its own here. The Logical prefix keeps these names
// apart from other tables run through the same suite.
INSTANTIATE_TEST_SUITE_P(Logical, BuilderTextTable, ::testing::ValuesIn(kLogical));

// Bits are counted from the most significant, so bit 0 is the top bit and bit 63 the lowest. When
// the first bit lies after the last, the mask runs off the low end and starts again at the top.
TEST(RotateMask, SetsMbThroughMeAndWrapsPastTheEnd) {
  EXPECT_EQ(RotateMask(0, 63), ~uint64_t{0});
  EXPECT_EQ(RotateMask(63, 63), 1u);
  EXPECT_EQ(RotateMask(0, 0), 0x8000000000000000u);
  // Positions within a 32-bit word are these minus 32: bits 0 to 31 of the word are 32 to 63 here,
  // the lower half.
  EXPECT_EQ(RotateMask(32, 63), 0xFFFFFFFFu);
  // Bit 63 gives 1, and the wrapped part, bits 0 to 32, gives 0xFFFFFFFF80000000.
  EXPECT_EQ(RotateMask(63, 32), 0xFFFFFFFF80000001u);
  // The two parts, 33 to 63 and 0 to 32, meet without a gap, so the mask is full although it
  // wraps.
  EXPECT_EQ(RotateMask(33, 32), ~uint64_t{0});
}

// A condition-register bit number splits into a field, number / 4, and a position in that field.
// Bit 6 is eq of cr1, and bits 0 and 1 are lt and gt of cr0.
TEST_F(BuilderText, CrBitsOfLocalFields) {
  config.cr_as_local = true;
  EXPECT_EQ(emitOne(0x4CC00982), "\tcr1.eq = cr0.lt ^ cr0.gt;\n");  // crxor 6,0,1
  // Both the field written and the field read count as used: the text now names them as locals,
  // and those need a declaration.
  EXPECT_TRUE(usage.cr[0] && usage.cr[1]);
}

// The comment line keeps the alias's own text.
TEST(CrAliases, CommentLineShowsTheAlias) {
  EmissionImage image;
  // The words lie at offsets 0, 4 and 8, and the function size in the next line is in bytes, hence
  // 12.
  image.words = {0x4CC63182, 0x4C431842, kBlr};  // crclr 6; crnot 2,3; blr
  image.function(A(0), 12);
  const std::string text = image.emit(A(0));
  // Comment and statement are matched as one string, so the alias has to stand directly above its
  // own translation, which is still the full xor of two equal bits.
  EXPECT_NE(text.find("\t// crclr 4*cr1+eq\n\tctx.cr1.eq = ctx.cr1.eq ^ ctx.cr1.eq;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t// crnot eq,so\n\tctx.cr0.eq = !(ctx.cr0.so | ctx.cr0.so);\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("UNIMPLEMENTED"), std::string::npos) << text;
}

// or, ori and oris carry the device-base marks that lis sets.
TEST_F(BuilderText, OrFamilyCarriesDeviceBaseMarks) {
  // Each word sees the marks left by those before it, and texts holds one entry per word. Upper
  // halves of 0x7FC8 and 0x7FEA set a mark, 0x7FC7 doesn't.
  const auto texts = emitEach({
      0x3C807FC8,  // lis r4,0x7FC8: marks r4
      0x7C832B78,  // or r3,r4,r5: r3 marked (r4 is)
      0x80C30000,  // lwz r6,0(r3)
      0x60C30000,  // ori r3,r6,0: r3 takes r6's mark, none
      0x80E30000,  // lwz r7,0(r3)
      0x64A87FEA,  // oris r8,r5,0x7FEA: marks r8
      0x64A87FC7,  // oris r8,r5,0x7FC7: leaves the mark
      0x61280000,  // ori r8,r9,0: clears it
  });
  EXPECT_EQ(texts[2], "\tctx.r6.u64 = ZAV_MM_LOAD_U32(ctx.r3.u32 + 0);\n");
  // Same register and offset form as the load above, but the ori in between has replaced r3's mark
  // by that of r6.
  EXPECT_EQ(texts[4], "\tctx.r7.u64 = ZAV_LOAD_U32(ctx.r3.u32 + 0);\n");
  // Bit n stands for register n. At the end r4 alone is marked: r3 lost its bit to the first ori
  // and r8 to the last.
  EXPECT_EQ(usage.mmio_base_mask, 1u << 4);
}

// The sequence above ends by clearing r8, which would hide an oris that clears the mark itself.
// This one stops before that.
TEST_F(BuilderText, OrisMarksWithoutClearing) {
  // In the reverse order the second word would set the mark anyway, and the test would prove
  // nothing.
  emitEach({0x64A87FEA, 0x64A87FC7});  // oris r8,r5,0x7FEA; oris r8,r5,0x7FC7
  EXPECT_EQ(usage.mmio_base_mask, 1u << 8);
}

}  // namespace
}  // namespace zav::codegen::testing_support
