/*
 * Checks the text of floating-point arithmetic, conversions and compares, and the denormal flush
 * switch that precedes them. Table rows start from an unknown flush mode, so they expect the
 * switch. The separate tests cover the other starting modes and runs of several words, where the
 * mode left by one word decides what the next one emits. They read the fixture's flush and usage
 * members after dispatch, since the builders report their state there.
 */
#include "codegen/builders/builder_text_support.h"

namespace zav::codegen::testing_support {
namespace {

// Every floating-point instruction first asks for the denormal flush to be
// off; in a function of one word the mode is not yet known.
#define FLUSH_OFF "\tctx.fpscr.disableFlushMode();\n"

// Sign operations work on the raw bits: fabs turns -2.0, 0xC000000000000000, into
// 0x4000000000000000. In the multiply-add words the fields are not in assembly order: 0xFC2220FA
// holds f4 in bits 11-15 and f3 in bits 6-10, counted from the low end. fnmsub negates the whole
// result, so 2, 3 and 10 give -(6 - 10) = 4. fsel picks its last operand for NaN, because the
// comparison is false. Conversions test the upper limit first, since the x86 instructions return
// the most negative integer for out-of-range input; the z forms truncate, so 2.7 becomes 2.
constexpr TextCase kFloat[] = {
    {"fabs f1,f2", 0xFC201210, FLUSH_OFF "\tctx.f1.u64 = ctx.f2.u64 & ~0x8000000000000000;\n"},
    {"fnabs f1,f2", 0xFC201110, FLUSH_OFF "\tctx.f1.u64 = ctx.f2.u64 | 0x8000000000000000;\n"},
    {"fneg f1,f2", 0xFC201050, FLUSH_OFF "\tctx.f1.u64 = ctx.f2.u64 ^ 0x8000000000000000;\n"},
    {"fmr f1,f2", 0xFC201090, FLUSH_OFF "\tctx.f1.f64 = ctx.f2.f64;\n"},
    {"fadd f1,f2,f3", 0xFC22182A, FLUSH_OFF "\tctx.f1.f64 = ctx.f2.f64 + ctx.f3.f64;\n"},
    {"fadd. f1,f2,f3", 0xFC22182B, FLUSH_OFF "\tctx.f1.f64 = ctx.f2.f64 + ctx.f3.f64;\n"},
    {"fadds f1,f2,f3", 0xEC22182A, FLUSH_OFF "\tctx.f1.f64 = double(float(ctx.f2.f64 + ctx.f3.f64));\n"},
    {"fsub f1,f2,f3", 0xFC221828, FLUSH_OFF "\tctx.f1.f64 = ctx.f2.f64 - ctx.f3.f64;\n"},
    {"fsubs f1,f2,f3", 0xEC221828, FLUSH_OFF "\tctx.f1.f64 = double(float(ctx.f2.f64 - ctx.f3.f64));\n"},
    {"fmul f1,f2,f3", 0xFC2200F2, FLUSH_OFF "\tctx.f1.f64 = ctx.f2.f64 * ctx.f3.f64;\n"},
    {"fmuls f1,f2,f3", 0xEC2200F2, FLUSH_OFF "\tctx.f1.f64 = double(float(ctx.f2.f64 * ctx.f3.f64));\n"},
    {"fdiv f1,f2,f3", 0xFC221824, FLUSH_OFF "\tctx.f1.f64 = ctx.f2.f64 / ctx.f3.f64;\n"},
    {"fdivs f1,f2,f3", 0xEC221824, FLUSH_OFF "\tctx.f1.f64 = double(float(ctx.f2.f64 / ctx.f3.f64));\n"},
    {"fmadd f1,f2,f3,f4", 0xFC2220FA, FLUSH_OFF "\tctx.f1.f64 = std::fma(ctx.f2.f64, ctx.f3.f64, ctx.f4.f64);\n"},
    {"fmadds f1,f2,f3,f4", 0xEC2220FA,
     FLUSH_OFF "\tctx.f1.f64 = double(float(std::fma(ctx.f2.f64, ctx.f3.f64, ctx.f4.f64)));\n"},
    {"fmsub f1,f2,f3,f4", 0xFC2220F8, FLUSH_OFF "\tctx.f1.f64 = std::fma(ctx.f2.f64, ctx.f3.f64, -ctx.f4.f64);\n"},
    {"fmsubs f1,f2,f3,f4", 0xEC2220F8,
     FLUSH_OFF "\tctx.f1.f64 = double(float(std::fma(ctx.f2.f64, ctx.f3.f64, -ctx.f4.f64)));\n"},
    {"fnmadd f1,f2,f3,f4", 0xFC2220FE, FLUSH_OFF "\tctx.f1.f64 = -std::fma(ctx.f2.f64, ctx.f3.f64, ctx.f4.f64);\n"},
    {"fnmadds f1,f2,f3,f4", 0xEC2220FE,
     FLUSH_OFF "\tctx.f1.f64 = double(float(-std::fma(ctx.f2.f64, ctx.f3.f64, ctx.f4.f64)));\n"},
    {"fnmsub f1,f2,f3,f4", 0xFC2220FC,
     FLUSH_OFF "\tctx.f1.f64 = -std::fma(ctx.f2.f64, ctx.f3.f64, -ctx.f4.f64);\n"},
    {"fnmsubs f1,f2,f3,f4", 0xEC2220FC,
     FLUSH_OFF "\tctx.f1.f64 = double(float(-std::fma(ctx.f2.f64, ctx.f3.f64, -ctx.f4.f64)));\n"},
    {"fsel f1,f2,f3,f4", 0xFC2220EE, FLUSH_OFF "\tctx.f1.f64 = ctx.f2.f64 >= 0.0 ? ctx.f3.f64 : ctx.f4.f64;\n"},
    {"fsqrt f1,f2", 0xFC20102C, FLUSH_OFF "\tctx.f1.f64 = sqrt(ctx.f2.f64);\n"},
    {"fsqrts f1,f2", 0xEC20102C, FLUSH_OFF "\tctx.f1.f64 = double(float(sqrt(ctx.f2.f64)));\n"},
    {"fres f1,f2", 0xEC201030, FLUSH_OFF "\tctx.f1.f64 = double(float(1.0 / ctx.f2.f64));\n"},
    {"frsqrte f1,f2", 0xFC201034, FLUSH_OFF "\tctx.f1.f64 = double(float(1.0 / sqrt(ctx.f2.f64)));\n"},
    {"frsp f1,f2", 0xFC201018, FLUSH_OFF "\tctx.f1.f64 = double(float(ctx.f2.f64));\n"},
    {"fcfid f1,f2", 0xFC20169C, FLUSH_OFF "\tctx.f1.f64 = double(ctx.f2.s64);\n"},
    // Values at or above 2^63 saturate.
    {"fctid f1,f2", 0xFC20165C,
     FLUSH_OFF "\tctx.f1.s64 = std::isnan(ctx.f2.f64) ? int64_t(0x8000000000000000ULL) : "
               "(ctx.f2.f64 >= double(LLONG_MAX)) ? LLONG_MAX : simde_mm_cvtsd_si64(simde_mm_load_sd(&ctx.f2.f64));\n"},
    {"fctidz f1,f2", 0xFC20165E,
     FLUSH_OFF "\tctx.f1.s64 = std::isnan(ctx.f2.f64) ? int64_t(0x8000000000000000ULL) : "
               "(ctx.f2.f64 >= double(LLONG_MAX)) ? LLONG_MAX : simde_mm_cvttsd_si64(simde_mm_load_sd(&ctx.f2.f64));\n"},
    {"fctiw f1,f2", 0xFC20101C,
     FLUSH_OFF "\tctx.f1.s64 = std::isnan(ctx.f2.f64) ? int64_t(0x80000000U) : (ctx.f2.f64 >= double(INT_MAX)) ? "
               "INT_MAX : simde_mm_cvtsd_si32(simde_mm_load_sd(&ctx.f2.f64));\n"},
    {"fctiwz f1,f2", 0xFC20101E,
     FLUSH_OFF "\tctx.f1.s64 = std::isnan(ctx.f2.f64) ? int64_t(0x80000000U) : (ctx.f2.f64 >= double(INT_MAX)) ? "
               "INT_MAX : simde_mm_cvttsd_si32(simde_mm_load_sd(&ctx.f2.f64));\n"},
    {"fcmpu cr6,f1,f2", 0xFF011000, FLUSH_OFF "\tctx.cr6.compare(ctx.f1.f64, ctx.f2.f64);\n"},
    {"fcmpo cr6,f1,f2", 0xFF011040, FLUSH_OFF "\tctx.cr6.compare(ctx.f1.f64, ctx.f2.f64);\n"},
};

#undef FLUSH_OFF

// The prefix keeps these instances apart from the other tables that feed the same suite.
INSTANTIATE_TEST_SUITE_P(Float, BuilderTextTable, ::testing::ValuesIn(kFloat));

// The first word moves the mode from unknown to disabled, so the second must not repeat the call.
// Both words have to go through one emitEach call, in this order.
TEST_F(BuilderText, FloatRunsSwitchTheFlushModeOnce) {
  const auto texts = emitEach({0xFC22182A, 0xFC2200F2});  // fadd f1,f2,f3; fmul f1,f2,f3
  EXPECT_EQ(texts[0], "\tctx.fpscr.disableFlushMode();\n\tctx.f1.f64 = ctx.f2.f64 + ctx.f3.f64;\n");
  EXPECT_EQ(texts[1], "\tctx.f1.f64 = ctx.f2.f64 * ctx.f3.f64;\n");
  EXPECT_EQ(flush, kFlushModeDisabled);
}

// A mode known to be enabled selects a different call from an unknown one, so the starting value
// is set by hand before the word is dispatched.
TEST_F(BuilderText, FloatAfterVectorCodeSwitchesBack) {
  flush = kFlushModeEnabled;
  EXPECT_EQ(emitOne(0xFC22182A),
            "\tctx.fpscr.disableFlushModeUnconditional();\n\tctx.f1.f64 = ctx.f2.f64 + ctx.f3.f64;\n");
}

TEST_F(BuilderText, FloatNamesLocalRegisters) {
  config.non_argument_as_local = true;
  config.cr_as_local = true;
  // Starting with the mode already disabled keeps the switch out of both expected texts.
  flush = kFlushModeDisabled;
  const auto texts = emitEach({0xFF001040, 0xFC01183A});  // fcmpo cr6,f0,f2; fmadd f0,f1,f0,f3
  EXPECT_EQ(texts[0], "\tcr6.compare(f0.f64, ctx.f2.f64);\n");
  // f0 is destination and factor at once and takes its local name in both places, while f1 and f3
  // stay in the context under this setting.
  EXPECT_EQ(texts[1], "\tf0.f64 = std::fma(ctx.f1.f64, f0.f64, ctx.f3.f64);\n");
  EXPECT_TRUE(usage.f[0] && usage.cr[6]);
  // The compare names cr6 only, so marking another field would record a local that the text does
  // not use.
  EXPECT_FALSE(usage.cr[0]);
}

}  // namespace
}  // namespace zav::codegen::testing_support
