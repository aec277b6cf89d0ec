/*
 * Checks the text emitted for PowerPC system instructions: cache hints and block clears, traps,
 * moves to and from special registers, and the MSR moves that drive the global lock. Single words
 * are rows of a table run through the shared parameterized suite. The fixture tests handle results
 * too long for a row, which Lines cuts up for indexing, and the effects of configuration switches
 * on the text and on the record of used registers.
 */
#include <algorithm>

#include "codegen/builders/builder_text_support.h"

namespace zav::codegen::testing_support {
namespace {

// Neighbouring string literals join, so FENCE can stand in front of a row's text. In the MSR rows
// the fence comes before the lock is checked, entered or left.
#define FENCE "\tstd::atomic_thread_fence(std::memory_order_seq_cst);\n"

// Trap immediates are sign-extended, then printed in the type of the comparison: -1 in twllei is
// -1 for the equality and 4294967295u for the unsigned test. Block clears round the address down
// to their block, 32 bytes for dcbz and 128 for dcbzl. A bit of a mtcrf or mtfsf mask stands for
// four register bits, so 0x81 writes cr0 and cr7 in the first, and keeps 0x0FFFFFF0 of the old
// value in the second. mtmsrd enters the lock from r13 and leaves it from r3.
constexpr TextCase kSystem[] = {
    {"nop", 0x60000000, ""},
    {"sync", 0x7C0004AC, ""},
    {"lwsync", 0x7C2004AC, ""},
    {"eieio", 0x7C0006AC, ""},
    {"attn", 0x00000200, ""},
    {"db16cyc", 0x7FFFFB78, ""},
    {"cctpl", 0x7C210B78, ""},
    {"cctpm", 0x7C421378, ""},
    {"cctph", 0x7C631B78, ""},
    {"dcbt 0,r3", 0x7C001A2C, ""},
    {"dcbf 0,r3", 0x7C0018AC, ""},
    {"dcbfl r4,r3", 0x7C2418AC, ""},
    {"dcbst 0,r3", 0x7C00186C, ""},
    {"dcbtst 0,r3", 0x7C0019EC, ""},
    // Traps.
    {"twi 31,0,22", 0x0FE00016, "\tppc_trap(ctx, base, 22);\n"},
    {"twi 31,r0,0", 0x0FE00000, "\tppc_trap(ctx, base, 0);\n"},
    {"twi 31,r3,5", 0x0FE30005, "\tppc_trap(ctx, base, 0);\n"},
    {"trap", 0x7FE00008, "\tppc_trap(ctx, base, 0);\n"},
    {"tw 31,r3,r4", 0x7FE32008, "\tppc_trap(ctx, base, 0);\n"},
    {"tw 0,r3,r4", 0x7C032008, ""},
    {"twne r3,r4", 0x7F032008, "\tif (ctx.r3.s32 < ctx.r4.s32 || ctx.r3.s32 > ctx.r4.s32) ppc_trap(ctx, base, 0);\n"},
    {"tweq r3,r4", 0x7C832008, "\tif (ctx.r3.s32 == ctx.r4.s32) ppc_trap(ctx, base, 0);\n"},
    {"twlgti r3,5", 0x0C230005, "\tif (ctx.r3.u32 > 5u) ppc_trap(ctx, base, 0);\n"},
    {"twllei r3,-1", 0x0CC3FFFF, "\tif (ctx.r3.s32 == -1 || ctx.r3.u32 < 4294967295u) ppc_trap(ctx, base, 0);\n"},
    {"tdi 16,r3,-32768", 0x0A038000, "\tif (ctx.r3.s64 < -32768ll) ppc_trap(ctx, base, 0);\n"},
    {"tdi 1,r3,-32768", 0x08238000, "\tif (ctx.r3.u64 > 18446744073709518848ull) ppc_trap(ctx, base, 0);\n"},
    {"tdeqi r3,0", 0x08830000, "\tif (ctx.r3.s64 == 0ll) ppc_trap(ctx, base, 0);\n"},
    {"td 24,r3,r4", 0x7F032088, "\tif (ctx.r3.s64 < ctx.r4.s64 || ctx.r3.s64 > ctx.r4.s64) ppc_trap(ctx, base, 0);\n"},
    {"tdlgt r3,r4", 0x7C232088, "\tif (ctx.r3.u64 > ctx.r4.u64) ppc_trap(ctx, base, 0);\n"},
    // Cache-block zeroing.
    {"dcbz r3,r4", 0x7C0327EC, "\tea = (ctx.r3.u32 + ctx.r4.u32) & ~31;\n\tmemset((void*)ZAV_RAW_ADDR(ea), 0, 32);\n"},
    {"dcbz 0,r4", 0x7C0027EC, "\tea = (ctx.r4.u32) & ~31;\n\tmemset((void*)ZAV_RAW_ADDR(ea), 0, 32);\n"},
    {"dcbzl r3,r4", 0x7C2327EC,
     "\tea = (ctx.r3.u32 + ctx.r4.u32) & ~127;\n\tmemset((void*)ZAV_RAW_ADDR(ea), 0, 128);\n"},
    // Register moves.
    {"mr r3,r4", 0x7C832378, "\tctx.r3.u64 = ctx.r4.u64;\n"},
    {"mr. r3,r4", 0x7C832379, "\tctx.r3.u64 = ctx.r4.u64;\n\tctx.cr0.compare<int32_t>(ctx.r3.s32, 0, ctx.xer);\n"},
    {"clrldi r3,r4,32", 0x78830020, "\tctx.r3.u64 = ctx.r4.u64 & 0xFFFFFFFF;\n"},
    {"clrldi r3,r4,63", 0x788307E0, "\tctx.r3.u64 = ctx.r4.u64 & 0x1;\n"},
    {"mcrf cr1,cr6", 0x4C980000, "\tctx.cr1 = ctx.cr6;\n"},
    {"mfxer r3", 0x7C6102A6, "\tctx.r3.u64 = (ctx.xer.so << 31) | (ctx.xer.ov << 30) | (ctx.xer.ca << 29);\n"},
    {"mtxer r3", 0x7C6103A6,
     "\tctx.xer.so = (ctx.r3.u64 & 0x80000000) != 0;\n\tctx.xer.ov = (ctx.r3.u64 & 0x40000000) != 0;\n"
     "\tctx.xer.ca = (ctx.r3.u64 & 0x20000000) != 0;\n"},
    {"mfctr r3", 0x7C6902A6, "\tctx.r3.u64 = ctx.ctr.u64;\n"},
    {"mtctr r3", 0x7C6903A6, "\tctx.ctr.u64 = ctx.r3.u64;\n"},
    {"mflr r3", 0x7C6802A6, "\tctx.r3.u64 = ctx.lr;\n"},
    {"mtlr r3", 0x7C6803A6, "\tctx.lr = ctx.r3.u64;\n"},
    {"mtcrf 0,r3", 0x7C600120, ""},
    {"mtcrf 0x81,r3", 0x7C681120,
     "\tctx.cr0.lt = (ctx.r3.u32 & 0x80000000) != 0;\n\tctx.cr0.gt = (ctx.r3.u32 & 0x40000000) != 0;\n"
     "\tctx.cr0.eq = (ctx.r3.u32 & 0x20000000) != 0;\n\tctx.cr0.so = (ctx.r3.u32 & 0x10000000) != 0;\n"
     "\tctx.cr7.lt = (ctx.r3.u32 & 0x8) != 0;\n\tctx.cr7.gt = (ctx.r3.u32 & 0x4) != 0;\n"
     "\tctx.cr7.eq = (ctx.r3.u32 & 0x2) != 0;\n\tctx.cr7.so = (ctx.r3.u32 & 0x1) != 0;\n"},
    {"mtocrf 0x20,r3", 0x7C720120,
     "\tctx.cr2.lt = (ctx.r3.u32 & 0x800000) != 0;\n\tctx.cr2.gt = (ctx.r3.u32 & 0x400000) != 0;\n"
     "\tctx.cr2.eq = (ctx.r3.u32 & 0x200000) != 0;\n\tctx.cr2.so = (ctx.r3.u32 & 0x100000) != 0;\n"},
    {"mfocrf r3,0x20", 0x7C720026,
     "\tctx.r3.u64 = (ctx.cr2.lt << 23) | (ctx.cr2.gt << 22) | (ctx.cr2.eq << 21) | (ctx.cr2.so << 20);\n"},
    {"mfocrf r3,0x01", 0x7C701026,
     "\tctx.r3.u64 = (ctx.cr7.lt << 3) | (ctx.cr7.gt << 2) | (ctx.cr7.eq << 1) | (ctx.cr7.so << 0);\n"},
    {"mffs f1", 0xFC20048E, "\tctx.f1.u64 = ctx.fpscr.loadFromHost();\n"},
    {"mffs. f1", 0xFC20048F, "\tctx.f1.u64 = ctx.fpscr.loadFromHost();\n"},
    {"mtfsf 0xFF,f1", 0xFDFE0D8E, "\tctx.fpscr.storeFromGuest(ctx.f1.u32);\n"},
    {"mtfsf 0x01,f1", 0xFC020D8E,
     "\tctx.fpscr.storeFromGuest((ctx.fpscr.loadFromHost() & 0xFFFFFFF0) | (ctx.f1.u32 & 0x0000000F));\n"},
    {"mtfsf 0x81,f1", 0xFD020D8E,
     "\tctx.fpscr.storeFromGuest((ctx.fpscr.loadFromHost() & 0x0FFFFFF0) | (ctx.f1.u32 & 0xF000000F));\n"},
    {"mftb r3", 0x7C6C42E6, "\tctx.r3.u64 = ZAV_QUERY_TIMEBASE();\n"},
    {"mftbu r3", 0x7C6D42E6, "\tctx.r3.u64 = ZAV_QUERY_TIMEBASE() >> 32;\n"},
    {"mfspr r3,268", 0x7C6C42A6, "\tctx.r3.u64 = ZAV_QUERY_TIMEBASE();\n"},
    {"mfspr r3,269", 0x7C6D42A6, "\tctx.r3.u64 = ZAV_QUERY_TIMEBASE() >> 32;\n"},
    // MSR moves: the global lock.
    {"mfmsr r3", 0x7C6000A6, FENCE "\tctx.r3.u64 = ZAV_CHECK_GLOBAL_LOCK();\n"},
    {"mtmsrd r13,1", 0x7DA10164,
     FENCE "\tctx.msr = (ctx.r13.u32 & 0x8020) | (ctx.msr & ~0x8020);\n\tZAV_ENTER_GLOBAL_LOCK();\n"},
    {"mtmsrd r3,1", 0x7C610164,
     FENCE "\tctx.msr = (ctx.r3.u32 & 0x8020) | (ctx.msr & ~0x8020);\n\tZAV_LEAVE_GLOBAL_LOCK();\n"},
};

#undef FENCE

// Runs the rows through the suite that the logical table also uses, under a prefix of its own.
INSTANTIATE_TEST_SUITE_P(System, BuilderTextTable, ::testing::ValuesIn(kSystem));

// Splits at the newlines and drops them. Empty text gives no lines, and a final newline adds no
// empty line at the end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST_F(BuilderText, MfcrAssignsTheFirstBitAndOrsTheRest) {
  const auto lines = Lines(emitOne(0x7C600026));  // mfcr r3
  // The checks below index up to 31, so a wrong count has to stop the test here.
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[0], "\tctx.r3.u64 = ctx.cr0.lt ? 0x80000000 : 0;");
  EXPECT_EQ(lines[1], "\tctx.r3.u64 |= ctx.cr0.gt ? 0x40000000 : 0;");
  EXPECT_EQ(lines[6], "\tctx.r3.u64 |= ctx.cr1.eq ? 0x2000000 : 0;");
  EXPECT_EQ(lines[31], "\tctx.r3.u64 |= ctx.cr7.so ? 0x1 : 0;");
}

TEST_F(BuilderText, MtcrSetsEveryBitFromTheWord) {
  const auto lines = Lines(emitOne(0x7C6FF120));  // mtcr r3
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[0], "\tctx.cr0.lt = (ctx.r3.u32 & 0x80000000) != 0;");
  EXPECT_EQ(lines[19], "\tctx.cr4.so = (ctx.r3.u32 & 0x1000) != 0;");
  EXPECT_EQ(lines[31], "\tctx.cr7.so = (ctx.r3.u32 & 0x1) != 0;");
}

TEST_F(BuilderText, LinkAndMsrMovesFollowTheirSkipSwitches) {
  config.skip_lr = true;
  config.skip_msr = true;
  // mflr r3, mtlr r3, mfmsr r3 and mtmsrd r13,1: two words for each switch.
  const auto texts = emitEach({0x7C6802A6, 0x7C6803A6, 0x7C6000A6, 0x7DA10164});
  EXPECT_EQ(texts, std::vector<std::string>(4, ""));
  // A skipped move mustn't record its register as used either.
  EXPECT_FALSE(usage.r[3] || usage.r[13]);
}

// Condition 0 traps in no case and 31 in every case, so neither form compares its operands. r12
// must stay unrecorded although both words encode it twice.
TEST_F(BuilderText, TrapsNameNoRegisterWhenTheyTestNothing) {
  config.non_argument_as_local = true;
  emitEach({0x7C0C6008, 0x7FEC6008});  // tw 0,r12,r12; tw 31,r12,r12
  EXPECT_FALSE(usage.r[12]);
}

// mr carries the device-base mark of its source.
TEST_F(BuilderText, MrCopiesTheDeviceBaseMark) {
  const auto texts = emitEach({
      0x3C807FC8,  // lis r4,0x7FC8
      0x7C852378,  // mr r5,r4
      0x80650000,  // lwz r3,0(r5)
      0x7CC53378,  // mr r5,r6
      0x80650000,  // lwz r3,0(r5)
  });
  EXPECT_EQ(texts[2], "\tctx.r3.u64 = ZAV_MM_LOAD_U32(ctx.r5.u32 + 0);\n");
  // The second mr copies the absence of a mark too. Otherwise r5 would stay marked, and an
  // ordinary load would go through the device macro.
  EXPECT_EQ(texts[4], "\tctx.r3.u64 = ZAV_LOAD_U32(ctx.r5.u32 + 0);\n");
}

TEST_F(BuilderText, SpecialRegistersAsLocals) {
  config.ctr_as_local = true;
  config.xer_as_local = true;
  config.cr_as_local = true;
  const auto texts = emitEach({0x7C6902A6, 0x7C6102A6, 0x4C980000});  // mfctr r3; mfxer r3; mcrf cr1,cr6
  EXPECT_EQ(texts[0], "\tctx.r3.u64 = ctr.u64;\n");
  EXPECT_EQ(texts[1], "\tctx.r3.u64 = (xer.so << 31) | (xer.ov << 30) | (xer.ca << 29);\n");
  EXPECT_EQ(texts[2], "\tcr1 = cr6;\n");
  // Registers held in locals have to be recorded, both fields of the mcrf included, because the
  // text names them without ctx.
  EXPECT_TRUE(usage.ctr && usage.xer && usage.cr[1] && usage.cr[6]);
}

}  // namespace
}  // namespace zav::codegen::testing_support
