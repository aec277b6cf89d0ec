#include "codegen/builders/system.h"

#include "codegen/builders/arithmetic.h"
#include "codegen/builders/mmio_marks.h"

namespace zav::codegen {
namespace {

// Synchronisation, hints and cache management without an effect on the
// translated program.
bool BuildNothing(BuilderContext&) { return true; }

// Traps decode their fields from the word, so that the extended mnemonics,
// which omit TO, share the code of the base forms.
struct TrapFields {
  uint32_t to, ra, rb;
  int32_t simm;
};

TrapFields TrapFieldsOf(const BuilderContext& c) {
  const uint32_t word = c.insn->word;
  return {word >> 21 & 0x1F, word >> 16 & 0x1F, word >> 11 & 0x1F, static_cast<int16_t>(word & 0xFFFF)};
}

template <int kBits>
LazyText GprView(const BuilderContext& c, uint32_t reg, bool is_signed) {
  if (is_signed) {
    return {&c, [](const BuilderContext& b, uint32_t n) { return b.r(n) + (kBits == 32 ? ".s32" : ".s64"); }, reg};
  }
  return {&c, [](const BuilderContext& b, uint32_t n) { return b.r(n) + (kBits == 32 ? ".u32" : ".u64"); }, reg};
}

LazyText Number(const BuilderContext& c, std::string (*make)(const BuilderContext&, uint32_t), int32_t value) {
  return {&c, make, static_cast<uint32_t>(value)};
}

// tw, td: register against register.
template <int kBits>
bool BuildTrapRegister(BuilderContext& c) {
  const TrapFields t = TrapFieldsOf(c);
  emitTrap(c, t.to, GprView<kBits>(c, t.ra, true), GprView<kBits>(c, t.ra, false), GprView<kBits>(c, t.rb, true),
           GprView<kBits>(c, t.rb, false));
  return true;
}

// twi 31 with RA 0 is the unconditional trap that passes its immediate as
// the trap code.
bool build_twi(BuilderContext& c) {
  const TrapFields t = TrapFieldsOf(c);
  if (t.to == 31 && t.ra == 0) {
    c.emit("\tppc_trap(ctx, base, {});", c.insn->word & 0xFFFF);
    return true;
  }
  emitTrap(c, t.to, GprView<32>(c, t.ra, true), GprView<32>(c, t.ra, false),
           Number(c, [](const BuilderContext&, uint32_t n) { return fmt::format("{}", static_cast<int32_t>(n)); },
                  t.simm),
           Number(c, [](const BuilderContext&, uint32_t n) { return fmt::format("{}u", n); }, t.simm));
  return true;
}

bool build_tdi(BuilderContext& c) {
  const TrapFields t = TrapFieldsOf(c);
  emitTrap(c, t.to, GprView<64>(c, t.ra, true), GprView<64>(c, t.ra, false),
           Number(c, [](const BuilderContext&, uint32_t n) { return fmt::format("{}ll", int64_t{static_cast<int32_t>(n)}); },
                  t.simm),
           Number(c,
                  [](const BuilderContext&, uint32_t n) {
                    return fmt::format("{}ull", static_cast<uint64_t>(int64_t{static_cast<int32_t>(n)}));
                  },
                  t.simm));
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
  c.emit("\t{}.u64 = {}.u64;", c.r(c.operand(0)), c.r(c.operand(1)));
  emitRecordForm(c);
  SetMark(*c.usage, c.operand(0), IsMarked(*c.usage, c.operand(1)));
  return true;
}

bool build_clrldi(BuilderContext& c) {
  c.emit("\t{}.u64 = {}.u64 & 0x{:X};", c.r(c.operand(0)), c.r(c.operand(1)), ~uint64_t{0} >> c.operand(2));
  emitRecordForm(c);
  return true;
}

bool build_mcrf(BuilderContext& c) {
  c.emit("\t{0} = {1};", c.cr(c.operand(0)), c.cr(c.operand(1)));
  return true;
}

bool build_mfxer(BuilderContext& c) {
  c.emit("\t{}.u64 = ({}.so << 31) | ({}.ov << 30) | ({}.ca << 29);", c.r(c.operand(0)), c.xer(), c.xer(),
         c.xer());
  return true;
}

bool build_mtxer(BuilderContext& c) {
  const std::string rs = c.r(c.operand(0));
  c.emit("\t{}.so = ({}.u64 & 0x80000000) != 0;", c.xer(), rs);
  c.emit("\t{}.ov = ({}.u64 & 0x40000000) != 0;", c.xer(), rs);
  c.emit("\t{}.ca = ({}.u64 & 0x20000000) != 0;", c.xer(), rs);
  return true;
}

bool build_mfctr(BuilderContext& c) {
  c.emit("\t{}.u64 = {}.u64;", c.r(c.operand(0)), c.ctr());
  return true;
}

bool build_mtctr(BuilderContext& c) {
  c.emit("\t{}.u64 = {}.u64;", c.ctr(), c.r(c.operand(0)));
  return true;
}

bool build_mflr(BuilderContext& c) {
  if (!c.config().skip_lr) c.emit("\t{}.u64 = ctx.lr;", c.r(c.operand(0)));
  return true;
}

bool build_mtlr(BuilderContext& c) {
  if (!c.config().skip_lr) c.emit("\tctx.lr = {}.u64;", c.r(c.operand(0)));
  return true;
}

constexpr std::string_view kCrBitNames[] = {"lt", "gt", "eq", "so"};

// The CR bit i (0 the most significant) is bit 31 - i of the word.
constexpr uint32_t CrBitMask(uint32_t i) { return 0x80000000u >> i; }

bool build_mfcr(BuilderContext& c) {
  const std::string rt = c.r(c.operand(0));
  for (uint32_t i = 0; i < 32; ++i) {
    c.emit("\t{}.u64 {}= {}.{} ? 0x{:X} : 0;", rt, i == 0 ? "" : "|", c.cr(i / 4), kCrBitNames[i % 4], CrBitMask(i));
  }
  return true;
}

// The CR fields that FXM selects (0x80 field 0) from the word of the GPR.
void EmitCrFieldsFromGpr(BuilderContext& c, uint32_t fxm, uint32_t gpr) {
  for (uint32_t field = 0; field < 8; ++field) {
    if ((fxm & (0x80u >> field)) == 0) continue;
    for (uint32_t bit = 0; bit < 4; ++bit) {
      const uint32_t i = 4 * field + bit;
      c.emit("\t{}.{} = ({}.u32 & 0x{:X}) != 0;", c.cr(field), kCrBitNames[bit], c.r(gpr), CrBitMask(i));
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

bool build_mffs(BuilderContext& c) {
  c.emit("\t{}.u64 = ctx.fpscr.loadFromHost();", c.f(c.operand(0)));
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

bool build_mftb(BuilderContext& c) {
  c.emit("\t{}.u64 = ZAV_QUERY_TIMEBASE();", c.r(c.operand(0)));
  return true;
}

bool build_mftbu(BuilderContext& c) {
  c.emit("\t{}.u64 = ZAV_QUERY_TIMEBASE() >> 32;", c.r(c.operand(0)));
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

constexpr BuilderRow kRows[] = {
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
    {"dcbt", BuildNothing},
    {"dcbtst", BuildNothing},
    {"dcbst", BuildNothing},
    {"tdlgti", build_tdi},
    {"tdllti", build_tdi},
    {"tdeqi", build_tdi},
    {"tdlgei", build_tdi},
    {"tdlnli", build_tdi},
    {"tdllei", build_tdi},
    {"tdlngi", build_tdi},
    {"tdgti", build_tdi},
    {"tdgei", build_tdi},
    {"tdnli", build_tdi},
    {"tdlti", build_tdi},
    {"tdlei", build_tdi},
    {"tdngi", build_tdi},
    {"tdnei", build_tdi},
    {"tdi", build_tdi},
    {"twlgti", build_twi},
    {"twllti", build_twi},
    {"tweqi", build_twi},
    {"twlgei", build_twi},
    {"twlnli", build_twi},
    {"twllei", build_twi},
    {"twlngi", build_twi},
    {"twgti", build_twi},
    {"twgei", build_twi},
    {"twnli", build_twi},
    {"twlti", build_twi},
    {"twlei", build_twi},
    {"twngi", build_twi},
    {"twnei", build_twi},
    {"twi", build_twi},
    {"tdlgt", BuildTrapRegister<64>},
    {"tdllt", BuildTrapRegister<64>},
    {"tdeq", BuildTrapRegister<64>},
    {"tdlge", BuildTrapRegister<64>},
    {"tdlle", BuildTrapRegister<64>},
    {"tdgt", BuildTrapRegister<64>},
    {"tdge", BuildTrapRegister<64>},
    {"tdlt", BuildTrapRegister<64>},
    {"tdle", BuildTrapRegister<64>},
    {"tdne", BuildTrapRegister<64>},
    {"td", BuildTrapRegister<64>},
    {"twlgt", BuildTrapRegister<32>},
    {"twllt", BuildTrapRegister<32>},
    {"tweq", BuildTrapRegister<32>},
    {"twlge", BuildTrapRegister<32>},
    {"twlle", BuildTrapRegister<32>},
    {"twgt", BuildTrapRegister<32>},
    {"twge", BuildTrapRegister<32>},
    {"twlt", BuildTrapRegister<32>},
    {"twle", BuildTrapRegister<32>},
    {"twne", BuildTrapRegister<32>},
    {"tw", BuildTrapRegister<32>},
    // tw 31,0,0.
    {"trap", BuildTrapRegister<32>},
    {"dcbz", BuildZeroBlock<32>},
    {"dcbzl", BuildZeroBlock<128>},
    {"mr", build_mr},
    {"mcrf", build_mcrf},
    {"mfxer", build_mfxer},
    {"mfctr", build_mfctr},
    {"mfcr", build_mfcr},
    {"mfocrf", build_mfocrf},
    {"mflr", build_mflr},
    {"mfmsr", build_mfmsr},
    {"mffs", build_mffs},
    {"mftb", build_mftb},
    {"mftbu", build_mftbu},
    {"mtcr", build_mtcr},
    {"mtcrf", build_mtcrf},
    {"mtocrf", build_mtcrf},
    {"mtctr", build_mtctr},
    {"mtlr", build_mtlr},
    {"mtmsrd", build_mtmsrd},
    {"mtfsf", build_mtfsf},
    {"mtxer", build_mtxer},
    {"clrldi", build_clrldi},
};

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
