#include "codegen/builders/system.h"

#include "codegen/builders/arithmetic.h"
#include "codegen/builders/mmio_marks.h"

namespace zav::codegen {
namespace {

// Synchronisation, hints and cache management without an effect on the
// translated program.
bool BuildNothing(BuilderContext&) { return true; }

// The operand texts of a trap of kBits width: a register's view, or the
// immediate as the signed or unsigned literal of that width.
template <int kBits, bool kSigned>
std::string RegisterView(const BuilderContext& c, uint32_t reg) {
  return c.r(reg) + (kSigned ? (kBits == 32 ? ".s32" : ".s64") : (kBits == 32 ? ".u32" : ".u64"));
}

template <int kBits, bool kSigned>
std::string ImmediateLiteral(const BuilderContext&, uint32_t field) {
  const int64_t value = static_cast<int16_t>(field & 0xFFFF);
  if constexpr (kBits == 32) {
    return kSigned ? fmt::format("{}", value) : fmt::format("{}u", static_cast<uint32_t>(value));
  } else {
    return kSigned ? fmt::format("{}ll", value) : fmt::format("{}ull", static_cast<uint64_t>(value));
  }
}

// tw, td (RA against RB) and twi, tdi (RA against the immediate). The
// fields come from the word, so that the extended mnemonics, which omit TO,
// share the code of the base forms. twi 31 with RA 0 is the unconditional
// trap that passes its immediate as the trap code.
template <int kBits, bool kImmediate>
bool BuildTrap(BuilderContext& c) {
  const uint32_t word = c.insn->word;
  const uint32_t to = word >> 21 & 0x1F;
  const uint32_t ra = word >> 16 & 0x1F;
  if (kImmediate && kBits == 32 && to == 31 && ra == 0) {
    c.emit("\tppc_trap(ctx, base, {});", word & 0xFFFF);
    return true;
  }
  using Make = std::string (*)(const BuilderContext&, uint32_t);
  const Make b_signed = kImmediate ? ImmediateLiteral<kBits, true> : RegisterView<kBits, true>;
  const Make b_unsigned = kImmediate ? ImmediateLiteral<kBits, false> : RegisterView<kBits, false>;
  const uint32_t b = kImmediate ? word : word >> 11 & 0x1F;
  emitTrap(c, to, {&c, RegisterView<kBits, true>, ra}, {&c, RegisterView<kBits, false>, ra}, {&c, b_signed, b},
           {&c, b_unsigned, b});
  return true;
}

// dcbz and dcbzl: the block holding the address, aligned down, is cleared.
template <uint32_t kBlock>
bool BuildZeroBlock(BuilderContext& c) {
  const uint32_t ra = c.operand(0);
  c.emit("\t{} = ({}{}.u32) & ~{};", c.ea(), ra != 0 ? c.r(ra) + ".u32 + " : "", c.r(c.operand(1)), kBlock - 1);
  c.emit("\tmemset((void*)ZAV_RAW_ADDR({}), 0, {});", c.ea(), kBlock);
  return true;
}

// mr also carries RS's device-base mark over to RA.
bool build_mr(BuilderContext& c) {
  c.emitPieces('\t', GprText{&c, c.operand(0)}, ".u64 = ", GprText{&c, c.operand(1)}, ".u64;");
  emitRecordForm(c);
  SetMark(*c.usage, c.operand(0), IsMarked(*c.usage, c.operand(1)));
  return true;
}

bool build_clrldi(BuilderContext& c) {
  c.emit("\t{}.u64 = {}.u64 & 0x{:X};", c.r(c.operand(0)), c.r(c.operand(1)), ~uint64_t{0} >> c.operand(2));
  emitRecordForm(c);
  return true;
}

bool build_mflr(BuilderContext& c) {
  if (!c.config().skip_lr) c.emitPieces('\t', GprText{&c, c.operand(0)}, ".u64 = ctx.lr;");
  return true;
}

bool build_mtlr(BuilderContext& c) {
  if (!c.config().skip_lr) c.emitPieces("\tctx.lr = ", GprText{&c, c.operand(0)}, ".u64;");
  return true;
}

// The CR bit i (0 the most significant) is bit 31 - i of the word.
constexpr uint32_t CrBitMask(uint32_t i) { return 0x80000000u >> i; }

bool build_mfcr(BuilderContext& c) {
  const std::string rt = c.r(c.operand(0));
  for (uint32_t i = 0; i < 32; ++i) {
    c.emit("\t{}.u64 {}= {} ? 0x{:X} : 0;", rt, i == 0 ? "" : "|", CrBitText(c, i), CrBitMask(i));
  }
  return true;
}

// The CR fields that FXM selects (0x80 field 0) from the word of the GPR.
void EmitCrFieldsFromGpr(BuilderContext& c, uint32_t fxm, uint32_t gpr) {
  for (uint32_t field = 0; field < 8; ++field) {
    if ((fxm & (0x80u >> field)) == 0) continue;
    for (uint32_t bit = 0; bit < 4; ++bit) {
      const uint32_t i = 4 * field + bit;
      c.emit("\t{} = ({}.u32 & 0x{:X}) != 0;", CrBitText(c, i), c.r(gpr), CrBitMask(i));
    }
  }
}

bool build_mtcr(BuilderContext& c) {
  EmitCrFieldsFromGpr(c, 0xFF, c.operand(0));
  return true;
}

bool build_mtcrf(BuilderContext& c) {
  EmitCrFieldsFromGpr(c, c.operand(0), c.operand(1));
  return true;
}

// Only the first field that FXM selects is read.
bool build_mfocrf(BuilderContext& c) {
  const uint32_t fxm = c.operand(1);
  uint32_t field = 0;
  while (field < 8 && (fxm & (0x80u >> field)) == 0) ++field;
  if (field == 8) field = 0;
  const uint32_t shift = 28 - 4 * field;
  const std::string cr = c.cr(field);
  c.emit("\t{}.u64 = ({}.lt << {}) | ({}.gt << {}) | ({}.eq << {}) | ({}.so << {});", c.r(c.operand(0)), cr,
         shift + 3, cr, shift + 2, cr, shift + 1, cr, shift);
  return true;
}

// The FPSCR nibbles that FM selects (0x80 the most significant) come from
// the low word of FRB.
bool build_mtfsf(BuilderContext& c) {
  const uint32_t fm = c.operand(0);
  uint32_t mask = 0;
  for (uint32_t field = 0; field < 8; ++field) {
    if ((fm & (0x80u >> field)) != 0) mask |= 0xF0000000u >> (4 * field);
  }
  if (mask == 0xFFFFFFFF) {
    c.emit("\tctx.fpscr.storeFromGuest({}.u32);", c.f(c.operand(1)));
  } else {
    c.emit("\tctx.fpscr.storeFromGuest((ctx.fpscr.loadFromHost() & 0x{:08X}) | ({}.u32 & 0x{:08X}));", ~mask,
           c.f(c.operand(1)), mask);
  }
  return true;
}

// MSR moves stand for the one global lock of the program: mtmsrd from r13
// enters it, from any other register leaves it, and mfmsr asks for it.
bool build_mfmsr(BuilderContext& c) {
  if (c.config().skip_msr) return true;
  c.emit("\tstd::atomic_thread_fence(std::memory_order_seq_cst);");
  c.emit("\t{}.u64 = ZAV_CHECK_GLOBAL_LOCK();", c.r(c.operand(0)));
  return true;
}

bool build_mtmsrd(BuilderContext& c) {
  if (c.config().skip_msr) return true;
  const uint32_t rs = c.operand(0);
  c.emit("\tstd::atomic_thread_fence(std::memory_order_seq_cst);");
  c.emit("\tctx.msr = ({}.u32 & 0x8020) | (ctx.msr & ~0x8020);", c.r(rs));
  if (rs == 13) {
    c.emit("\tZAV_ENTER_GLOBAL_LOCK();");
  } else {
    c.emit("\tZAV_LEAVE_GLOBAL_LOCK();");
  }
  return true;
}

// Moves written by one row of text. Placeholders: {r0} and {f0} the
// register of operand 0, {cr0} and {cr1} the CR fields of operands 0 and 1,
// {xer}, {ctr}.
struct MoveRow {
  std::string_view mnemonic;
  std::array<std::string_view, 3> lines;
};

constexpr MoveRow kMoves[] = {
    {"mcrf", {"\t{cr0} = {cr1};"}},
    {"mfxer", {"\t{r0}.u64 = ({xer}.so << 31) | ({xer}.ov << 30) | ({xer}.ca << 29);"}},
    {"mtxer",
     {"\t{xer}.so = ({r0}.u64 & 0x80000000) != 0;", "\t{xer}.ov = ({r0}.u64 & 0x40000000) != 0;",
      "\t{xer}.ca = ({r0}.u64 & 0x20000000) != 0;"}},
    {"mfctr", {"\t{r0}.u64 = {ctr}.u64;"}},
    {"mtctr", {"\t{ctr}.u64 = {r0}.u64;"}},
    {"mffs", {"\t{f0}.u64 = ctx.fpscr.loadFromHost();"}},
    {"mftb", {"\t{r0}.u64 = ZAV_QUERY_TIMEBASE();"}},
    {"mftbu", {"\t{r0}.u64 = ZAV_QUERY_TIMEBASE() >> 32;"}},
};

void EmitMove(BuilderContext& c, const MoveRow& row) {
  EmitRowLines(c, row.lines, Named("r0", GprOf(c, 0)), Named("f0", FprOf(c, 0)),
               Named("cr0", CrField(c, c.operand(0))), Named("cr1", CrField(c, c.operand(1))),
               Named("xer", XerText(c)), Named("ctr", CtrText(c)));
}

constexpr BuilderRow kSystem[] = {
    {"nop", BuildNothing},
    {"attn", BuildNothing},
    {"sync", BuildNothing},
    {"lwsync", BuildNothing},
    {"eieio", BuildNothing},
    {"db16cyc", BuildNothing},
    {"cctpl", BuildNothing},
    {"cctpm", BuildNothing},
    {"cctph", BuildNothing},
    {"dcbf", BuildNothing},
    // dcbf with L 1.
    {"dcbfl", BuildNothing},
    {"dcbt", BuildNothing},
    {"dcbtst", BuildNothing},
    {"dcbst", BuildNothing},
    {"tdlgti", BuildTrap<64, true>},
    {"tdllti", BuildTrap<64, true>},
    {"tdeqi", BuildTrap<64, true>},
    {"tdlgei", BuildTrap<64, true>},
    {"tdlnli", BuildTrap<64, true>},
    {"tdllei", BuildTrap<64, true>},
    {"tdlngi", BuildTrap<64, true>},
    {"tdgti", BuildTrap<64, true>},
    {"tdgei", BuildTrap<64, true>},
    {"tdnli", BuildTrap<64, true>},
    {"tdlti", BuildTrap<64, true>},
    {"tdlei", BuildTrap<64, true>},
    {"tdngi", BuildTrap<64, true>},
    {"tdnei", BuildTrap<64, true>},
    {"tdi", BuildTrap<64, true>},
    {"twlgti", BuildTrap<32, true>},
    {"twllti", BuildTrap<32, true>},
    {"tweqi", BuildTrap<32, true>},
    {"twlgei", BuildTrap<32, true>},
    {"twlnli", BuildTrap<32, true>},
    {"twllei", BuildTrap<32, true>},
    {"twlngi", BuildTrap<32, true>},
    {"twgti", BuildTrap<32, true>},
    {"twgei", BuildTrap<32, true>},
    {"twnli", BuildTrap<32, true>},
    {"twlti", BuildTrap<32, true>},
    {"twlei", BuildTrap<32, true>},
    {"twngi", BuildTrap<32, true>},
    {"twnei", BuildTrap<32, true>},
    {"twi", BuildTrap<32, true>},
    {"tdlgt", BuildTrap<64, false>},
    {"tdllt", BuildTrap<64, false>},
    {"tdeq", BuildTrap<64, false>},
    {"tdlge", BuildTrap<64, false>},
    {"tdlle", BuildTrap<64, false>},
    {"tdgt", BuildTrap<64, false>},
    {"tdge", BuildTrap<64, false>},
    {"tdlt", BuildTrap<64, false>},
    {"tdle", BuildTrap<64, false>},
    {"tdne", BuildTrap<64, false>},
    {"td", BuildTrap<64, false>},
    {"twlgt", BuildTrap<32, false>},
    {"twllt", BuildTrap<32, false>},
    {"tweq", BuildTrap<32, false>},
    {"twlge", BuildTrap<32, false>},
    {"twlle", BuildTrap<32, false>},
    {"twgt", BuildTrap<32, false>},
    {"twge", BuildTrap<32, false>},
    {"twlt", BuildTrap<32, false>},
    {"twle", BuildTrap<32, false>},
    {"twne", BuildTrap<32, false>},
    {"tw", BuildTrap<32, false>},
    // tw 31,0,0.
    {"trap", BuildTrap<32, false>},
    {"dcbz", BuildZeroBlock<32>},
    {"dcbzl", BuildZeroBlock<128>},
    {"mr", build_mr},
    {"mfcr", build_mfcr},
    {"mfocrf", build_mfocrf},
    {"mflr", build_mflr},
    {"mfmsr", build_mfmsr},
    {"mtcr", build_mtcr},
    {"mtcrf", build_mtcrf},
    {"mtocrf", build_mtcrf},
    {"mtlr", build_mtlr},
    {"mtmsrd", build_mtmsrd},
    {"mtfsf", build_mtfsf},
    {"clrldi", build_clrldi},
};

constexpr auto kRows = JoinRows(std::to_array(kSystem), RowBuilders<kMoves, EmitMove>());

}  // namespace

void emitTrap(BuilderContext& c, uint32_t to, const LazyText& a_signed, const LazyText& a_unsigned,
              const LazyText& b_signed, const LazyText& b_unsigned) {
  if (to == 0) return;
  if (to == 31) {
    c.emit("\tppc_trap(ctx, base, 0);");
    return;
  }
  struct Test {
    uint32_t bit;
    const LazyText* a;
    std::string_view op;
    const LazyText* b;
  };
  const Test tests[] = {{16, &a_signed, "<", &b_signed},
                        {8, &a_signed, ">", &b_signed},
                        {4, &a_signed, "==", &b_signed},
                        {2, &a_unsigned, "<", &b_unsigned},
                        {1, &a_unsigned, ">", &b_unsigned}};
  std::string condition;
  for (const Test& test : tests) {
    if ((to & test.bit) == 0) continue;
    if (!condition.empty()) condition += " || ";
    condition += fmt::format("{} {} {}", *test.a, test.op, *test.b);
  }
  c.emit("\tif ({}) ppc_trap(ctx, base, 0);", condition);
}

std::span<const BuilderRow> SystemBuilders() { return kRows; }

}  // namespace zav::codegen
