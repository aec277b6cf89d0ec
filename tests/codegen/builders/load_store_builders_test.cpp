/*
 * Checks the text of loads and stores, including update, indexed, byte-reversed, floating-point
 * and multiple-word forms, along with li and lis. Plain rows are dispatched alone. Device rows
 * follow a lis that marks r4 as a device base in the shared usage record, which the access then
 * consults to choose between the plain and the device macros. A following eieio can also select
 * the device macro, so order matters within a function. The remaining tests check how marks are
 * set and cleared, where the lookahead stops, and which locals and scratch variables are recorded.
 */
#include "codegen/builders/builder_text_support.h"

namespace zav::codegen::testing_support {
namespace {

// A macro rather than a constant, so that it joins the string literal after it. Floating-point
// loads and stores need the prefix just as arithmetic does; the integer rows must not have it.
#define FLUSH_OFF "\tctx.fpscr.disableFlushMode();\n"

// Displacements are signed: the low half 0xFFFE in lhz gives -2. A base field of 0 means the value
// zero, not r0, so lwz with 0x100 addresses the constant 256 and lwzx with base 0 uses r5 alone.
// The doubleword forms keep an opcode in the two lowest bits, which must not leak into the
// address: ldu ends in 0x0009, which is displacement 8 with selector 1, and lwa ends in 0x0006,
// which is 4 with selector 2. lis shifts a signed half, so 0x8000 becomes -2147483648, while
// 0x7FC8 becomes 32712 * 65536 = 2143813632.
constexpr TextCase kLoadStore[] = {
    {"lbz r3,1(r4)", 0x88640001, "\tctx.r3.u64 = ZAV_LOAD_U8(ctx.r4.u32 + 1);\n"},
    {"lhz r3,-2(r4)", 0xA064FFFE, "\tctx.r3.u64 = ZAV_LOAD_U16(ctx.r4.u32 + -2);\n"},
    {"lwz r3,8(r1)", 0x80610008, "\tctx.r3.u64 = ZAV_LOAD_U32(ctx.r1.u32 + 8);\n"},
    {"ld r3,16(r4)", 0xE8640010, "\tctx.r3.u64 = ZAV_LOAD_U64(ctx.r4.u32 + 16);\n"},
    {"lwz r3,0x100(0)", 0x80600100, "\tctx.r3.u64 = ZAV_LOAD_U32(256);\n"},
    {"lbzx r3,r4,r5", 0x7C6428AE, "\tctx.r3.u64 = ZAV_LOAD_U8(ctx.r4.u32 + ctx.r5.u32);\n"},
    {"lhzx r3,r4,r5", 0x7C642A2E, "\tctx.r3.u64 = ZAV_LOAD_U16(ctx.r4.u32 + ctx.r5.u32);\n"},
    {"lwzx r3,0,r5", 0x7C60282E, "\tctx.r3.u64 = ZAV_LOAD_U32(ctx.r5.u32);\n"},
    {"ldx r3,r4,r5", 0x7C64282A, "\tctx.r3.u64 = ZAV_LOAD_U64(ctx.r4.u32 + ctx.r5.u32);\n"},
    {"lbzu r3,1(r4)", 0x8C640001, "\tea = 1 + ctx.r4.u32;\n\tctx.r3.u64 = ZAV_LOAD_U8(ea);\n\tctx.r4.u32 = ea;\n"},
    {"lhzu r3,2(r4)", 0xA4640002, "\tea = 2 + ctx.r4.u32;\n\tctx.r3.u64 = ZAV_LOAD_U16(ea);\n\tctx.r4.u32 = ea;\n"},
    {"lwzu r3,-4(r4)", 0x8464FFFC, "\tea = -4 + ctx.r4.u32;\n\tctx.r3.u64 = ZAV_LOAD_U32(ea);\n\tctx.r4.u32 = ea;\n"},
    {"ldu r3,8(r4)", 0xE8640009, "\tea = 8 + ctx.r4.u32;\n\tctx.r3.u64 = ZAV_LOAD_U64(ea);\n\tctx.r4.u32 = ea;\n"},
    {"lbzux r3,r4,r5", 0x7C6428EE,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tctx.r3.u64 = ZAV_LOAD_U8(ea);\n\tctx.r4.u32 = ea;\n"},
    {"lhzux r3,r4,r5", 0x7C642A6E,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tctx.r3.u64 = ZAV_LOAD_U16(ea);\n\tctx.r4.u32 = ea;\n"},
    {"lwzux r3,r4,r5", 0x7C64286E,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tctx.r3.u64 = ZAV_LOAD_U32(ea);\n\tctx.r4.u32 = ea;\n"},
    {"ldux r3,r4,r5", 0x7C64286A,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tctx.r3.u64 = ZAV_LOAD_U64(ea);\n\tctx.r4.u32 = ea;\n"},
    {"lha r3,2(r4)", 0xA8640002, "\tctx.r3.s64 = int16_t(ZAV_LOAD_U16(ctx.r4.u32 + 2));\n"},
    {"lwa r3,4(r4)", 0xE8640006, "\tctx.r3.s64 = int32_t(ZAV_LOAD_U32(ctx.r4.u32 + 4));\n"},
    {"lhax r3,r4,r5", 0x7C642AAE, "\tctx.r3.s64 = int16_t(ZAV_LOAD_U16(ctx.r4.u32 + ctx.r5.u32));\n"},
    {"lwax r3,0,r5", 0x7C602AAA, "\tctx.r3.s64 = int32_t(ZAV_LOAD_U32(ctx.r5.u32));\n"},
    {"stb r3,1(r4)", 0x98640001, "\tZAV_STORE_U8(ctx.r4.u32 + 1, ctx.r3.u8);\n"},
    {"sth r3,2(r4)", 0xB0640002, "\tZAV_STORE_U16(ctx.r4.u32 + 2, ctx.r3.u16);\n"},
    {"stw r3,-16(r1)", 0x9061FFF0, "\tZAV_STORE_U32(ctx.r1.u32 + -16, ctx.r3.u32);\n"},
    {"std r3,8(r4)", 0xF8640008, "\tZAV_STORE_U64(ctx.r4.u32 + 8, ctx.r3.u64);\n"},
    {"stw r3,0x200(0)", 0x90600200, "\tZAV_STORE_U32(512, ctx.r3.u32);\n"},
    {"stbx r3,r4,r5", 0x7C6429AE, "\tZAV_STORE_U8(ctx.r4.u32 + ctx.r5.u32, ctx.r3.u8);\n"},
    {"sthx r3,r4,r5", 0x7C642B2E, "\tZAV_STORE_U16(ctx.r4.u32 + ctx.r5.u32, ctx.r3.u16);\n"},
    {"stwx r3,r4,r5", 0x7C64292E, "\tZAV_STORE_U32(ctx.r4.u32 + ctx.r5.u32, ctx.r3.u32);\n"},
    {"stdx r3,0,r5", 0x7C60292A, "\tZAV_STORE_U64(ctx.r5.u32, ctx.r3.u64);\n"},
    {"stbu r3,1(r4)", 0x9C640001, "\tea = 1 + ctx.r4.u32;\n\tZAV_STORE_U8(ea, ctx.r3.u8);\n\tctx.r4.u32 = ea;\n"},
    {"sthu r3,2(r4)", 0xB4640002, "\tea = 2 + ctx.r4.u32;\n\tZAV_STORE_U16(ea, ctx.r3.u16);\n\tctx.r4.u32 = ea;\n"},
    {"stwu r1,-16(r1)", 0x9421FFF0,
     "\tea = -16 + ctx.r1.u32;\n\tZAV_STORE_U32(ea, ctx.r1.u32);\n\tctx.r1.u32 = ea;\n"},
    {"stdu r3,-8(r4)", 0xF864FFF9, "\tea = -8 + ctx.r4.u32;\n\tZAV_STORE_U64(ea, ctx.r3.u64);\n\tctx.r4.u32 = ea;\n"},
    {"stbux r3,r4,r5", 0x7C6429EE,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tZAV_STORE_U8(ea, ctx.r3.u8);\n\tctx.r4.u32 = ea;\n"},
    {"sthux r3,r4,r5", 0x7C642B6E,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tZAV_STORE_U16(ea, ctx.r3.u16);\n\tctx.r4.u32 = ea;\n"},
    {"stwux r3,r4,r5", 0x7C64296E,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tZAV_STORE_U32(ea, ctx.r3.u32);\n\tctx.r4.u32 = ea;\n"},
    {"stdux r3,r4,r5", 0x7C64296A,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tZAV_STORE_U64(ea, ctx.r3.u64);\n\tctx.r4.u32 = ea;\n"},
    {"lhau r3,-2(r4)", 0xAC64FFFE,
     "\tea = -2 + ctx.r4.u32;\n\tctx.r3.s64 = int16_t(ZAV_LOAD_U16(ea));\n\tctx.r4.u32 = ea;\n"},
    {"lhaux r3,r4,r5", 0x7C642AEE,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tctx.r3.s64 = int16_t(ZAV_LOAD_U16(ea));\n\tctx.r4.u32 = ea;\n"},
    {"lwaux r3,r4,r5", 0x7C642AEA,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tctx.r3.s64 = int32_t(ZAV_LOAD_U32(ea));\n\tctx.r4.u32 = ea;\n"},
    {"lhbrx r3,r4,r5", 0x7C642E2C, "\tctx.r3.u64 = __builtin_bswap16(ZAV_LOAD_U16(ctx.r4.u32 + ctx.r5.u32));\n"},
    {"lwbrx r3,0,r5", 0x7C602C2C, "\tctx.r3.u64 = __builtin_bswap32(ZAV_LOAD_U32(ctx.r5.u32));\n"},
    {"sthbrx r3,r4,r5", 0x7C642F2C, "\tZAV_STORE_U16(ctx.r4.u32 + ctx.r5.u32, __builtin_bswap16(ctx.r3.u16));\n"},
    {"stwbrx r3,r4,r5", 0x7C642D2C, "\tZAV_STORE_U32(ctx.r4.u32 + ctx.r5.u32, __builtin_bswap32(ctx.r3.u32));\n"},
    {"lfd f1,8(r4)", 0xC8240008, FLUSH_OFF "\tctx.f1.u64 = ZAV_LOAD_U64(ctx.r4.u32 + 8);\n"},
    {"lfdx f1,r4,r5", 0x7C242CAE, FLUSH_OFF "\tctx.f1.u64 = ZAV_LOAD_U64(ctx.r4.u32 + ctx.r5.u32);\n"},
    {"lfdu f1,8(r4)", 0xCC240008,
     FLUSH_OFF "\tea = 8 + ctx.r4.u32;\n\tctx.f1.u64 = ZAV_LOAD_U64(ea);\n\tctx.r4.u32 = ea;\n"},
    {"lfdux f1,r4,r5", 0x7C242CEE,
     FLUSH_OFF "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tctx.f1.u64 = ZAV_LOAD_U64(ea);\n\tctx.r4.u32 = ea;\n"},
    {"lfs f1,4(r4)", 0xC0240004,
     FLUSH_OFF "\ttemp.u32 = ZAV_LOAD_U32(ctx.r4.u32 + 4);\n\tctx.f1.f64 = double(temp.f32);\n"},
    {"lfsx f1,0,r5", 0x7C202C2E, FLUSH_OFF "\ttemp.u32 = ZAV_LOAD_U32(ctx.r5.u32);\n\tctx.f1.f64 = double(temp.f32);\n"},
    {"lfsu f1,4(r4)", 0xC4240004,
     FLUSH_OFF "\tea = 4 + ctx.r4.u32;\n\ttemp.u32 = ZAV_LOAD_U32(ea);\n\tctx.f1.f64 = double(temp.f32);\n"
               "\tctx.r4.u32 = ea;\n"},
    {"lfsux f1,r4,r5", 0x7C242C6E,
     FLUSH_OFF "\tea = ctx.r4.u32 + ctx.r5.u32;\n\ttemp.u32 = ZAV_LOAD_U32(ea);\n\tctx.f1.f64 = double(temp.f32);\n"
               "\tctx.r4.u32 = ea;\n"},
    {"stfd f1,8(r4)", 0xD8240008, FLUSH_OFF "\tZAV_STORE_U64(ctx.r4.u32 + 8, ctx.f1.u64);\n"},
    {"stfdx f1,r4,r5", 0x7C242DAE, FLUSH_OFF "\tZAV_STORE_U64(ctx.r4.u32 + ctx.r5.u32, ctx.f1.u64);\n"},
    {"stfdu f1,-8(r1)", 0xDC21FFF8,
     FLUSH_OFF "\tea = -8 + ctx.r1.u32;\n\tZAV_STORE_U64(ea, ctx.f1.u64);\n\tctx.r1.u32 = ea;\n"},
    {"stfdux f1,r4,r5", 0x7C242DEE,
     FLUSH_OFF "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tZAV_STORE_U64(ea, ctx.f1.u64);\n\tctx.r4.u32 = ea;\n"},
    {"stfs f1,4(r4)", 0xD0240004,
     FLUSH_OFF "\ttemp.f32 = float(ctx.f1.f64);\n\tZAV_STORE_U32(ctx.r4.u32 + 4, temp.u32);\n"},
    {"stfsx f1,r4,r5", 0x7C242D2E,
     FLUSH_OFF "\ttemp.f32 = float(ctx.f1.f64);\n\tZAV_STORE_U32(ctx.r4.u32 + ctx.r5.u32, temp.u32);\n"},
    {"stfsu f1,4(r4)", 0xD4240004,
     FLUSH_OFF "\tea = 4 + ctx.r4.u32;\n\ttemp.f32 = float(ctx.f1.f64);\n\tZAV_STORE_U32(ea, temp.u32);\n"
               "\tctx.r4.u32 = ea;\n"},
    {"stfsux f1,r4,r5", 0x7C242D6E,
     FLUSH_OFF "\ttemp.f32 = float(ctx.f1.f64);\n\tea = ctx.r4.u32 + ctx.r5.u32;\n\tZAV_STORE_U32(ea, temp.u32);\n"
               "\tctx.r4.u32 = ea;\n"},
    {"stfiwx f1,r4,r5", 0x7C242FAE, FLUSH_OFF "\tZAV_STORE_U32(ctx.r4.u32 + ctx.r5.u32, ctx.f1.u32);\n"},
    {"li r3,-1", 0x3860FFFF, "\tctx.r3.s64 = -1;\n"},
    {"lis r11,0x7FC8", 0x3D607FC8, "\tctx.r11.s64 = 2143813632;\n"},
    {"lis r3,0x8000", 0x3C608000, "\tctx.r3.s64 = -2147483648;\n"},
    {"stmw r29,-12(r1)", 0xBFA1FFF4,
     "\tea = ctx.r1.u32 + -12;\n\tZAV_STORE_U32(ea + 0, ctx.r29.u32);\n\tZAV_STORE_U32(ea + 4, ctx.r30.u32);\n"
     "\tZAV_STORE_U32(ea + 8, ctx.r31.u32);\n"},
    {"stmw r31,0x100(0)", 0xBFE00100, "\tea = 256;\n\tZAV_STORE_U32(ea + 0, ctx.r31.u32);\n"},
    {"lmw r29,-12(r1)", 0xBBA1FFF4, "\t// UNIMPLEMENTED: lmw\n\tZAV_UNIMPLEMENTED(0x82000000, \"lmw\");\n"},
};

// Single-precision rows pass through temp to reinterpret bits: lfs loads 0x3F800000 as an integer,
// reads it as the float 1.0 and widens it, and stfs narrows before it takes the bits. stfiwx must
// skip that conversion and store the low word of the register as it is. The expected order is
// exact too: stfsu computes ea before temp, but stfsux fills temp first.
INSTANTIATE_TEST_SUITE_P(LoadStore, BuilderTextTable, ::testing::ValuesIn(kLoadStore));

// Its upper half lies in the range that lis recognizes, so dispatching it first leaves r4 marked
// for the next word.
constexpr uint32_t kLisR4Device = 0x3C807FC8;  // lis r4,0x7FC8

// Accesses through a marked base register: the device macros where the
// access can be a device access, the plain ones elsewhere.
constexpr TextCase kThroughDeviceBase[] = {
    {"lbz r3,1(r4)", 0x88640001, "\tctx.r3.u64 = ZAV_MM_LOAD_U8(ctx.r4.u32 + 1);\n"},
    {"stw r3,-16(r4)", 0x9064FFF0, "\tZAV_MM_STORE_U32(ctx.r4.u32 + -16, ctx.r3.u32);\n"},
    {"lwzx r3,r5,r4", 0x7C65202E, "\tctx.r3.u64 = ZAV_MM_LOAD_U32(ctx.r5.u32 + ctx.r4.u32);\n"},
    {"sthx r3,r4,r5", 0x7C642B2E, "\tZAV_MM_STORE_U16(ctx.r4.u32 + ctx.r5.u32, ctx.r3.u16);\n"},
    {"stwux r3,r4,r5", 0x7C64296E,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tZAV_MM_STORE_U32(ea, ctx.r3.u32);\n\tctx.r4.u32 = ea;\n"},
    {"lhbrx r3,r4,r5", 0x7C642E2C, "\tctx.r3.u64 = __builtin_bswap16(ZAV_MM_LOAD_U16(ctx.r4.u32 + ctx.r5.u32));\n"},
    {"stwbrx r3,r4,r5", 0x7C642D2C,
     "\tZAV_MM_STORE_U32(ctx.r4.u32 + ctx.r5.u32, __builtin_bswap32(ctx.r3.u32));\n"},
    {"stfd f1,8(r4)", 0xD8240008, FLUSH_OFF "\tZAV_MM_STORE_U64(ctx.r4.u32 + 8, ctx.f1.u64);\n"},
    {"stfs f1,4(r4)", 0xD0240004,
     FLUSH_OFF "\ttemp.f32 = float(ctx.f1.f64);\n\tZAV_MM_STORE_U32(ctx.r4.u32 + 4, temp.u32);\n"},
    {"stfsux f1,r4,r5", 0x7C242D6E,
     FLUSH_OFF "\ttemp.f32 = float(ctx.f1.f64);\n\tea = ctx.r4.u32 + ctx.r5.u32;\n\tZAV_MM_STORE_U32(ea, temp.u32);\n"
               "\tctx.r4.u32 = ea;\n"},
    {"stfiwx f1,r4,r5", 0x7C242FAE, FLUSH_OFF "\tZAV_MM_STORE_U32(ctx.r4.u32 + ctx.r5.u32, ctx.f1.u32);\n"},
    {"lwzu r3,-4(r4)", 0x8464FFFC, "\tea = -4 + ctx.r4.u32;\n\tctx.r3.u64 = ZAV_LOAD_U32(ea);\n\tctx.r4.u32 = ea;\n"},
    {"stbu r3,1(r4)", 0x9C640001, "\tea = 1 + ctx.r4.u32;\n\tZAV_STORE_U8(ea, ctx.r3.u8);\n\tctx.r4.u32 = ea;\n"},
    {"lha r3,2(r4)", 0xA8640002, "\tctx.r3.s64 = int16_t(ZAV_LOAD_U16(ctx.r4.u32 + 2));\n"},
    {"lhaux r3,r4,r5", 0x7C642AEE,
     "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tctx.r3.s64 = int16_t(ZAV_LOAD_U16(ea));\n\tctx.r4.u32 = ea;\n"},
    {"lfs f1,4(r4)", 0xC0240004,
     FLUSH_OFF "\ttemp.u32 = ZAV_LOAD_U32(ctx.r4.u32 + 4);\n\tctx.f1.f64 = double(temp.f32);\n"},
    {"stfdux f1,r4,r5", 0x7C242DEE,
     FLUSH_OFF "\tea = ctx.r4.u32 + ctx.r5.u32;\n\tZAV_STORE_U64(ea, ctx.f1.u64);\n\tctx.r4.u32 = ea;\n"},
    {"stmw r31,8(r4)", 0xBFE40008, "\tea = ctx.r4.u32 + 8;\n\tZAV_STORE_U32(ea + 0, ctx.r31.u32);\n"},
};

#undef FLUSH_OFF

// A suite of its own, because a parameterized test runs for each table given to its suite. With
// BuilderTextTable these rows would also be dispatched alone, without the lis, and the rows that
// expect device macros would fail.
class DeviceBaseText : public BuilderTextTable {};

// The mark counts in either address operand: lwzx finds it in r4 as the index, with r5 as the
// base. A marked register is not enough by itself, though. Update loads and stores such as lwzu
// and stbu, the algebraic loads, lfs, stfdux and stmw keep the plain macros here, while stwux and
// stfsux take the device ones. The choice therefore belongs to each builder, and a change to one
// form should not be carried over to its neighbours without checking its row.
TEST_P(DeviceBaseText, AccessThroughAMarkedBase) {
  const TextCase& c = GetParam();
  // Both words share one usage record, which carries the mark across. The floating-point rows
  // still expect the flush switch in the second text, so lis must leave the flush mode unknown.
  const auto texts = emitEach({kLisR4Device, c.word});
  EXPECT_EQ(texts[1], c.text) << c.assembly;
}

// The prefix may repeat the one used above because the suite differs.
INSTANTIATE_TEST_SUITE_P(LoadStore, DeviceBaseText, ::testing::ValuesIn(kThroughDeviceBase));

// The cases sit on the edges of a range: 0x7FC8 and 0x7FCF are accepted, and their outer
// neighbours 0x7FC7 and 0x7FD0 are not. 0x7FEA is accepted separately.
TEST_F(BuilderText, LisMarksOnlyDeviceUpperHalves) {
  const std::pair<uint32_t, bool> cases[] = {
      {0x3C807FC8, true}, {0x3C807FCF, true}, {0x3C807FEA, true}, {0x3C807FD0, false}, {0x3C807FC7, false},
  };
  for (const auto& [word, marked] : cases) {
    // Starting with r4 already marked makes the rejected cases meaningful: lis overwrites the
    // register, so an old mark has to be cleared. The record outlives each emitEach call, which is
    // why the bit is set again on every pass.
    usage.mmio_base_mask = 1u << 4;
    emitEach({word});
    // Comparing the whole mask, 16 or 0, also catches a mark placed on another register.
    EXPECT_EQ(usage.mmio_base_mask, marked ? 1u << 4 : 0u) << std::hex << word;
  }
}

// r1 carries no mark, so the device macro can come only from looking ahead at the next word. The
// load therefore depends on a word that has not been dispatched yet.
TEST_F(BuilderText, AccessBeforeEieioUsesTheDeviceMacro) {
  const auto texts = emitEach({0x80610008, kEieio});  // lwz r3,8(r1); eieio
  EXPECT_EQ(texts[0], "\tctx.r3.u64 = ZAV_MM_LOAD_U32(ctx.r1.u32 + 8);\n");
  // The barrier emits no text but still takes a place in the results.
  EXPECT_EQ(texts[1], "");
}

// A size of 4 ends the function after the load. The eieio word is still present in the image, so
// the lookahead must stop at the function's end and not at the end of the words. emitEach stops
// there too, leaving a single text.
TEST_F(BuilderText, EieioAfterTheFunctionIsNotLookedAt) {
  const auto texts = emitEach({0x80610008, kEieio}, 4);
  EXPECT_EQ(texts[0], "\tctx.r3.u64 = ZAV_LOAD_U32(ctx.r1.u32 + 8);\n");
}

TEST_F(BuilderText, LoadsAndStoresNameLocalsAndScratch) {
  config.non_argument_as_local = true;
  config.non_volatile_as_local = true;
  const auto texts = emitEach({0x9421FFF0, 0xBFA1FFF4});  // stwu r1,-16(r1); stmw r29,-12(r1)
  // ea is computed first and r1 written last, so the old stack pointer is what gets stored: with
  // r1 = 0x1000, the value 0x1000 goes to 0xFF0 and r1 then becomes 0xFF0.
  EXPECT_EQ(texts[0], "\tea = -16 + ctx.r1.u32;\n\tZAV_STORE_U32(ea, ctx.r1.u32);\n\tctx.r1.u32 = ea;\n");
  // The store runs from the named register up to r31, four bytes apart. Continuing with r1 =
  // 0xFF0, ea is 0xFE4 and the three registers go to 0xFE4, 0xFE8 and 0xFEC. Under these settings
  // r29 to r31 are locals, while r1 stays in the context.
  EXPECT_EQ(texts[1],
            "\tea = ctx.r1.u32 + -12;\n\tZAV_STORE_U32(ea + 0, r29.u32);\n\tZAV_STORE_U32(ea + 4, r30.u32);\n"
            "\tZAV_STORE_U32(ea + 8, r31.u32);\n");
  // Each register the loop reaches must be recorded, not just the one encoded in the word.
  EXPECT_TRUE(usage.ea && usage.r[29] && usage.r[30] && usage.r[31]);
  // Integer stores need no bit reinterpretation, so the temp scratch must stay unrecorded.
  EXPECT_FALSE(usage.temp);
}

}  // namespace
}  // namespace zav::codegen::testing_support
