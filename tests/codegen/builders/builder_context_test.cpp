/*
 * Checks what a BuilderContext tells an instruction builder: how to spell a register, whether an
 * access is to a device, where a call goes, and when a flush mode line is due. The fixture builds
 * a small function in an image, and at() hands out contexts that point back at the fixture's own
 * members. A test therefore sets config and share_registers first, then calls load() or at(), and
 * afterwards reads the effects in out, usage and flush. Those three carry over from one context to
 * the next within a test.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "codegen/builders/context.h"
#include "codegen/emit/emission_test_support.h"
#include "codegen/emit/instruction_dispatch.h"

namespace zav::codegen {
namespace {

using testing_support::A;
using testing_support::EmissionImage;
using testing_support::kBase;

// A builder context over a function of four words at kBase in `image`.
class BuilderFixture : public ::testing::Test {
 protected:
  // Copies config and share_registers into the image and the node, so changes made to them later
  // have no effect. The function is 16 bytes long whatever the number of words, which lets a test
  // place a word just behind it.
  void load(std::vector<uint32_t> words = {0, 0, 0, 0}) {
    image_.words = std::move(words);
    image_.config = config;
    node_ = &image_.function(kBase, 16);
    node_->share_registers = share_registers;
    emit_context_ = image_.emitContext();
  }
  // Loads four zero words if the test has not loaded any itself. The context keeps pointers to
  // insn, usage and flush, so a test can change these between calls without loading again.
  BuilderContext at(uint32_t address) {
    if (node_ == nullptr) load();
    return {&out, &emit_context_, node_, &insn, address, nullptr, &usage, &flush, nullptr, nullptr};
  }

  CodegenConfig config;
  bool share_registers = false;
  ppc::PpcDecoded insn;
  LocalsUsage usage;
  uint32_t flush = kFlushModeUnknown;
  std::string out;
  // Null until load() has run; at() relies on that to load once.
  FunctionNode* node_ = nullptr;

 private:
  EmissionImage image_;
  EmitContext emit_context_;
};

// Three switches, a register given by file ('r', 'f' or 'v') and number, and the text expected for
// it.
struct RegisterCase {
  bool non_argument;
  bool non_volatile;
  bool share;
  char kind;
  uint32_t n;
  const char* text;
};

class RegisterText : public BuilderFixture, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterText, FollowsTheSwitchesAndRecordsLocals) {
  const RegisterCase& c = GetParam();
  config.non_argument_as_local = c.non_argument;
  config.non_volatile_as_local = c.non_volatile;
  share_registers = c.share;
  BuilderContext context = at(kBase);
  const std::string text = c.kind == 'r' ? context.r(c.n) : c.kind == 'f' ? context.f(c.n) : context.v(c.n);
  EXPECT_EQ(text, c.text);
  // The text itself says whether the register became a local, and the usage record must agree with
  // it in both directions.
  const bool local = !text.starts_with("ctx.");
  // The bound matters for numbers such as r40, which have no flag to read and must count as not
  // recorded.
  const auto recorded = [&](const auto& flags) { return c.n < flags.size() && flags[c.n]; };
  const bool used = c.kind == 'r' ? recorded(usage.r) : c.kind == 'f' ? recorded(usage.f) : recorded(usage.v);
  EXPECT_EQ(used, local);
}

// The rows sit on the edges of each rule. The non-volatile switch covers 14 to 31 in all three
// files and also v64 to v127, and sharing registers turns it off. The non-argument switch covers
// r0, r2, r11, r12, f0 and v32 to v63, and r12 stays local even when registers are shared. A
// register that belongs to the other switch's group keeps its ctx form, as r14 does with only the
// non-argument switch on.
INSTANTIATE_TEST_SUITE_P(
    Rules, RegisterText,
    ::testing::Values(
        RegisterCase{false, false, false, 'r', 0, "ctx.r0"}, RegisterCase{false, false, false, 'r', 14, "ctx.r14"},
        RegisterCase{false, false, false, 'f', 0, "ctx.f0"}, RegisterCase{false, false, false, 'v', 64, "ctx.v64"},
        RegisterCase{false, true, false, 'r', 13, "ctx.r13"}, RegisterCase{false, true, false, 'r', 14, "r14"},
        RegisterCase{false, true, false, 'r', 31, "r31"}, RegisterCase{false, true, true, 'r', 14, "ctx.r14"},
        RegisterCase{false, true, false, 'f', 13, "ctx.f13"}, RegisterCase{false, true, false, 'f', 14, "f14"},
        RegisterCase{false, true, true, 'f', 14, "ctx.f14"}, RegisterCase{false, true, false, 'v', 13, "ctx.v13"},
        RegisterCase{false, true, false, 'v', 14, "v14"}, RegisterCase{false, true, false, 'v', 31, "v31"},
        RegisterCase{false, true, false, 'v', 32, "ctx.v32"}, RegisterCase{false, true, false, 'v', 64, "v64"},
        RegisterCase{false, true, false, 'v', 127, "v127"}, RegisterCase{false, true, true, 'v', 64, "ctx.v64"},
        RegisterCase{true, false, false, 'r', 0, "r0"}, RegisterCase{true, false, false, 'r', 2, "r2"},
        RegisterCase{true, false, false, 'r', 11, "r11"}, RegisterCase{true, false, false, 'r', 12, "r12"},
        RegisterCase{true, false, false, 'r', 1, "ctx.r1"}, RegisterCase{true, false, false, 'r', 3, "ctx.r3"},
        RegisterCase{true, false, false, 'r', 14, "ctx.r14"}, RegisterCase{true, false, true, 'r', 12, "r12"},
        RegisterCase{true, false, false, 'f', 0, "f0"}, RegisterCase{true, false, false, 'f', 1, "ctx.f1"},
        RegisterCase{true, false, false, 'v', 32, "v32"}, RegisterCase{true, false, false, 'v', 63, "v63"},
        RegisterCase{true, false, false, 'v', 31, "ctx.v31"}, RegisterCase{true, true, false, 'v', 31, "v31"},
        // Numbers past the register files (from a hook's register texts)
        // are never locals.
        RegisterCase{false, true, false, 'r', 40, "ctx.r40"}, RegisterCase{false, true, false, 'f', 32, "ctx.f32"},
        RegisterCase{false, true, false, 'v', 128, "ctx.v128"}));

TEST_F(BuilderFixture, EveryTextHasTheContextFormWithTheSwitchesOff) {
  BuilderContext c = at(kBase);
  EXPECT_EQ(c.cr(6), "ctx.cr6");
  EXPECT_EQ(c.ctr(), "ctx.ctr");
  EXPECT_EQ(c.xer(), "ctx.xer");
  EXPECT_EQ(c.reserved(), "ctx.reserved");
  // The highest number of each register file.
  EXPECT_EQ(c.r(31) + c.f(31) + c.v(127), "ctx.r31ctx.f31ctx.v127");
  EXPECT_EQ(c.temp(), "temp");
  EXPECT_EQ(c.vTemp(), "vTemp");
  EXPECT_EQ(c.env(), "env");
  EXPECT_EQ(c.ea(), "ea");
  // Looks at every flag of an array, so a wrong register being marked is noticed as well.
  const auto none = [](const auto& flags) { return std::none_of(flags.begin(), flags.end(), [](bool b) { return b; }); };
  EXPECT_TRUE(none(usage.cr) && none(usage.r) && none(usage.f) && none(usage.v));
  EXPECT_FALSE(usage.ctr || usage.xer || usage.reserved);
  EXPECT_TRUE(usage.temp && usage.vTemp && usage.env && usage.ea) << "the scratch locals are always recorded";
}

TEST_F(BuilderFixture, FieldSwitchesMakeLocals) {
  config.cr_as_local = config.ctr_as_local = config.xer_as_local = config.reserved_as_local = true;
  BuilderContext c = at(kBase);
  EXPECT_EQ(c.cr(6), "cr6");
  // There are eight condition fields, 0 to 7, so field 8 keeps the ctx form even with the switch
  // on.
  EXPECT_EQ(c.cr(8), "ctx.cr8");
  EXPECT_EQ(c.ctr(), "ctr");
  EXPECT_EQ(c.xer(), "xer");
  EXPECT_EQ(c.reserved(), "reserved");
  EXPECT_TRUE(usage.cr[6] && usage.ctr && usage.xer && usage.reserved);
  EXPECT_FALSE(usage.cr[0]);
}

TEST_F(BuilderFixture, DeviceAccessFollowsEieioInsideTheFunctionAndTheBaseMask) {
  // Word 1 is the eieio, so an access at word 0 has it next, while one at word 1 is followed by a
  // plain zero word and depends on the mask alone.
  load({0, testing_support::kEieio, 0, 0});
  insn.operands[1] = 4;
  insn.operands[2] = 5;
  EXPECT_TRUE(at(A(0)).isMmioAccess()) << "eieio follows";
  EXPECT_TRUE(at(A(0)).isMmioAccessIndexed());
  EXPECT_FALSE(at(A(1)).isMmioAccess());
  // Bit n of the mask marks register n as a device base. Operand 2 holds 5, and it is a base in
  // both the D-form and the indexed form.
  usage.mmio_base_mask = 1u << 5;
  EXPECT_TRUE(at(A(1)).isMmioAccess()) << "base register marked";
  EXPECT_TRUE(at(A(1)).isMmioAccessIndexed());
  usage.mmio_base_mask = 1u << 4;
  EXPECT_FALSE(at(A(1)).isMmioAccess()) << "operand 1 is no base of a D-form access";
  EXPECT_TRUE(at(A(1)).isMmioAccessIndexed());
  // Shifting a 32-bit value by 36 or 40 is undefined in C++, so such numbers need a range check
  // first. With all bits set, the false answer is due to that check and not to a clear bit.
  insn.operands[1] = 40;
  insn.operands[2] = 36;
  usage.mmio_base_mask = ~0u;
  EXPECT_FALSE(at(A(1)).isMmioAccessIndexed()) << "operands beyond the GPRs are never marked";
}

TEST_F(BuilderFixture, DeviceAccessIgnoresTheWordAfterTheLastInstruction) {
  // The fifth word is at kBase + 16, one past the end of the function, so it is in the image but
  // must not count for the access at word 3.
  load({0, 0, 0, 0, testing_support::kEieio});
  EXPECT_FALSE(at(A(3)).isMmioAccess());
}

TEST_F(BuilderFixture, CallTargetsComeFromCallsThenTailCalls) {
  // Loaded by hand because node_ is used before the first at().
  load();
  FunctionNode callee(0x82001000, 4, FunctionAuthority::kDiscovered);
  FunctionNode other(0x82002000, 4, FunctionAuthority::kDiscovered);
  FunctionNode& self = *node_;
  // The tail call goes in first at the same address, so finding the callee shows that calls take
  // precedence whatever the order of insertion.
  self.addTailCall(A(1), &other);
  self.addCall(A(1), &callee);
  // A target may be a bare address instead of a node; the braces pick that alternative.
  self.addTailCall(A(2), uint32_t{0x82003000});
  const BuilderContext c = at(kBase);
  ASSERT_NE(c.findCallTarget(A(1)), nullptr);
  EXPECT_EQ(std::get<FunctionNode*>(*c.findCallTarget(A(1))), &callee);
  EXPECT_EQ(std::get<uint32_t>(*c.findCallTarget(A(2))), 0x82003000u);
  EXPECT_EQ(c.findCallTarget(A(3)), nullptr);
}

TEST_F(BuilderFixture, FlushModeLinesOnlyWhenTheModeChanges) {
  const BuilderContext c = at(kBase);
  // From an unknown mode the plain form is written, and from a known one the "Unconditional" form.
  // The six calls give four lines, because the second and the fourth ask for the mode already in
  // force.
  c.emit_flush_mode(false);
  c.emit_flush_mode(false);
  c.emit_flush_mode(true);
  c.emit_flush_mode(true);
  c.emit_flush_mode(false);
  // Forgetting the mode makes the next call write a line again, in the plain form.
  flush = kFlushModeUnknown;
  c.emit_flush_mode(true);
  EXPECT_EQ(out,
            "\tctx.fpscr.disableFlushMode();\n"
            "\tctx.fpscr.enableFlushModeUnconditional();\n"
            "\tctx.fpscr.disableFlushModeUnconditional();\n"
            "\tctx.fpscr.enableFlushMode();\n");
  EXPECT_EQ(flush, kFlushModeEnabled);
}

TEST_F(BuilderFixture, CallsForgetTheFlushMode) {
  for (uint32_t word : {testing_support::Bl(A(0), A(0)), testing_support::kBlrl, testing_support::kBctrl}) {
    ppc::DisassembleWord(ppc::ThreadDecoderState(), testing_support::BigEndian(word).data(), 4, A(0), insn);
    // Set anew in each round, since the call before has left the mode unknown and the check would
    // then pass without the builder doing anything.
    flush = kFlushModeDisabled;
    BuilderContext c = at(A(0));
    ASSERT_TRUE(DispatchInstruction(insn.entry->id, c));
    // With the mode unknown, the next instruction that needs one writes it out again instead of
    // relying on what held before the call.
    EXPECT_EQ(flush, kFlushModeUnknown) << insn.entry->mnemonic;
  }
}

TEST_F(BuilderFixture, RecordFormsAreTheMnemonicsWithAFullStop) {
  // The two adds differ only in the lowest bit, but vcmpequb. has its record bit at 1 << 10 and a
  // clear lowest bit, so testing that bit alone would miss it. The "+" of bne+ shows that another
  // suffix does not count.
  const std::pair<uint32_t, bool> words[] = {
      {0x7C642A15, true},                                               // add. r3,r4,r5
      {0x7C642A14, false},                                              // add r3,r4,r5
      {testing_support::Bc(7, 2, A(0), A(0)), false},                   // bne+
      {0x10000006 | 3 << 21 | 4 << 16 | 5 << 11 | 1 << 10, true},      // vcmpequb.
  };
  for (const auto& [word, record] : words) {
    ppc::DisassembleWord(ppc::ThreadDecoderState(), testing_support::BigEndian(word).data(), 4, A(0), insn);
    ASSERT_NE(insn.entry, nullptr);
    EXPECT_EQ(at(A(0)).isRecordForm(), record) << insn.entry->mnemonic;
  }
}

}  // namespace
}  // namespace zav::codegen
