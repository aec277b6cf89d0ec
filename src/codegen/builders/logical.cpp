#include "codegen/builders/logical.h"

#include "codegen/builders/arithmetic.h"
#include "codegen/builders/mmio_marks.h"
#include "codegen/builders/row_builders.h"

namespace zav::codegen {
namespace {

// The mask a rotate row applies, from its operands (SH or n in operand 2,
// MB or ME in operands 3 and 4).
enum class Mask {
  kNone,
  kWord,           // MB + 32 to ME + 32: the 32-bit mask in the low word
  kClearLeftWord,  // the low 32 - n bits
  kFromMb,         // MB to 63
  kToMe,           // 0 to ME
  kInsert,         // MB to 63 - SH
};

uint64_t MaskOf(Mask mask, const BuilderContext& c) {
  switch (mask) {
    case Mask::kNone:
      return 0;
    case Mask::kWord:
      return RotateMask(c.operand(3) + 32, c.operand(4) + 32);
    case Mask::kClearLeftWord:
      return RotateMask(c.operand(2) + 32, 63);
    case Mask::kFromMb:
      return RotateMask(c.operand(3), 63);
    case Mask::kToMe:
      return RotateMask(0, c.operand(3));
    case Mask::kInsert:
      return RotateMask(c.operand(3), 63 - c.operand(2));
  }
  return 0;
}

// How a row changes the device-base mark of RA (operand 0).
enum class Mmio {
  kNone,
  kEitherSource,  // marked when RS or RB is
  kCopySource,    // RS's mark
  kDeviceUpper,   // marked when UI is a device upper half, else unchanged
};

void UpdateMark(BuilderContext& c, Mmio rule) {
  LocalsUsage& usage = *c.usage;
  switch (rule) {
    case Mmio::kNone:
      return;
    case Mmio::kEitherSource:
      SetMark(usage, c.operand(0), IsMarked(usage, c.operand(1)) || IsMarked(usage, c.operand(2)));
      return;
    case Mmio::kCopySource:
      SetMark(usage, c.operand(0), IsMarked(usage, c.operand(1)));
      return;
    case Mmio::kDeviceUpper:
      if (IsDeviceUpperHalf(c.operand(2))) SetMark(usage, c.operand(0), true);
      return;
  }
}

// Placeholders of the lines: {r0} {r1} {r2} the GPRs of operands 0 to 2,
// {xer}, {temp}, {ui} and {sh} operand 2, {uis} operand 2 shifted into the
// upper half, {mask} and {nmask} the row's mask and its complement, {low}
// the mask of the low SH bits. A record form ends with the CR0 update.
struct LogicalRow {
  std::string_view mnemonic;
  std::array<std::string_view, 4> lines;
  Mask mask = Mask::kNone;
  std::array<std::string_view, 2> when_sh_zero = {};  // replaces `lines` when operand 2 is 0
  Mmio mmio = Mmio::kNone;
};

constexpr LogicalRow kLogical[] = {
    {"and", {"\t{r0}.u64 = {r1}.u64 & {r2}.u64;"}},
    {"andc", {"\t{r0}.u64 = {r1}.u64 & ~{r2}.u64;"}},
    {"nand", {"\t{r0}.u64 = ~({r1}.u64 & {r2}.u64);"}},
    {"nor", {"\t{r0}.u64 = ~({r1}.u64 | {r2}.u64);"}},
    {"not", {"\t{r0}.u64 = ~{r1}.u64;"}},
    {"or", {"\t{r0}.u64 = {r1}.u64 | {r2}.u64;"}, Mask::kNone, {}, Mmio::kEitherSource},
    {"orc", {"\t{r0}.u64 = {r1}.u64 | ~{r2}.u64;"}},
    {"xor", {"\t{r0}.u64 = {r1}.u64 ^ {r2}.u64;"}},
    {"eqv", {"\t{r0}.u64 = ~({r1}.u64 ^ {r2}.u64);"}},
    // andi. and andis. are record forms by name.
    {"andi", {"\t{r0}.u64 = {r1}.u64 & {ui};"}},
    {"andis", {"\t{r0}.u64 = {r1}.u64 & {uis};"}},
    {"ori", {"\t{r0}.u64 = {r1}.u64 | {ui};"}, Mask::kNone, {}, Mmio::kCopySource},
    {"oris", {"\t{r0}.u64 = {r1}.u64 | {uis};"}, Mask::kNone, {}, Mmio::kDeviceUpper},
    {"xori", {"\t{r0}.u64 = {r1}.u64 ^ {ui};"}},
    {"xoris", {"\t{r0}.u64 = {r1}.u64 ^ {uis};"}},
    {"cntlzw", {"\t{r0}.u64 = {r1}.u32 == 0 ? 32 : __builtin_clz({r1}.u32);"}},
    {"cntlzd", {"\t{r0}.u64 = {r1}.u64 == 0 ? 64 : __builtin_clzll({r1}.u64);"}},
    {"extsb", {"\t{r0}.s64 = {r1}.s8;"}},
    {"extsh", {"\t{r0}.s64 = {r1}.s16;"}},
    {"extsw", {"\t{r0}.s64 = {r1}.s32;"}},
    // 32-bit rotates rotate the low word doubled into both halves.
    {"rlwinm",
     {"\t{r0}.u64 = __builtin_rotateleft64({r1}.u32 | ({r1}.u64 << 32), {sh}) & 0x{mask:X};"}, Mask::kWord},
    {"rlwimi",
     {"\t{r0}.u64 = (__builtin_rotateleft64({r1}.u32 | ({r1}.u64 << 32), {sh}) & 0x{mask:X}) | "
      "({r0}.u64 & 0x{nmask:X});"},
     Mask::kWord},
    {"rlwnm",
     {"\t{r0}.u64 = __builtin_rotateleft64({r1}.u32 | ({r1}.u64 << 32), {r2}.u8 & 0x1F) & 0x{mask:X};"},
     Mask::kWord},
    {"rotlwi", {"\t{r0}.u64 = __builtin_rotateleft32({r1}.u32, {sh});"}},
    {"rotlw", {"\t{r0}.u64 = __builtin_rotateleft32({r1}.u32, {r2}.u8 & 0x1F);"}},
    {"clrlwi", {"\t{r0}.u64 = {r1}.u32 & 0x{mask:X};"}, Mask::kClearLeftWord},
    {"rldicl", {"\t{r0}.u64 = __builtin_rotateleft64({r1}.u64, {sh}) & 0x{mask:X};"}, Mask::kFromMb},
    {"rldicr", {"\t{r0}.u64 = __builtin_rotateleft64({r1}.u64, {sh}) & 0x{mask:X};"}, Mask::kToMe},
    {"rldic", {"\t{r0}.u64 = __builtin_rotateleft64({r1}.u64, {sh}) & 0x{mask:X};"}, Mask::kInsert,
     {"\t{r0}.u64 = {r1}.u64 & 0x{mask:X};"}},
    {"rldimi",
     {"\t{r0}.u64 = (__builtin_rotateleft64({r1}.u64, {sh}) & 0x{mask:X}) | ({r0}.u64 & 0x{nmask:X});"},
     Mask::kInsert},
    {"rldcl", {"\t{r0}.u64 = __builtin_rotateleft64({r1}.u64, {r2}.u8 & 0x3F) & 0x{mask:X};"}, Mask::kFromMb},
    // rldcl with MB 0, whose mask is all ones.
    {"rotld", {"\t{r0}.u64 = __builtin_rotateleft64({r1}.u64, {r2}.u8 & 0x3F) & 0x{mask:X};"}, Mask::kFromMb},
    {"rldcr", {"\t{r0}.u64 = __builtin_rotateleft64({r1}.u64, {r2}.u8 & 0x3F) & 0x{mask:X};"}, Mask::kToMe},
    {"rotldi", {"\t{r0}.u64 = __builtin_rotateleft64({r1}.u64, {sh});"}},
    // Shift amounts come from the low bits of RB; the next higher bit gives 0.
    {"slw", {"\t{r0}.u64 = {r2}.u8 & 0x20 ? 0 : ({r1}.u32 << ({r2}.u8 & 0x3F));"}},
    {"srw", {"\t{r0}.u64 = {r2}.u8 & 0x20 ? 0 : ({r1}.u32 >> ({r2}.u8 & 0x3F));"}},
    {"sld", {"\t{r0}.u64 = {r2}.u8 & 0x40 ? 0 : ({r1}.u64 << ({r2}.u8 & 0x7F));"}},
    {"srd", {"\t{r0}.u64 = {r2}.u8 & 0x40 ? 0 : ({r1}.u64 >> ({r2}.u8 & 0x7F));"}},
    // Algebraic shifts set CA when a negative value loses a 1 bit, which
    // every amount of the word size or more does. The carry is computed
    // before the amount is clamped and before RA is written.
    {"sraw",
     {"\t{temp}.u32 = {r2}.u32 & 0x3F;",
      "\t{xer}.ca = ({r1}.s32 < 0) & (({temp}.u32 > 0x1F) || "
      "((uint32_t({r1}.s32 >> {temp}.u32) << {temp}.u32) != {r1}.u32));",
      "\tif ({temp}.u32 > 0x1F) {temp}.u32 = 0x1F;", "\t{r0}.s64 = {r1}.s32 >> {temp}.u32;"}},
    {"srad",
     {"\t{temp}.u64 = {r2}.u64 & 0x7F;",
      "\t{xer}.ca = ({r1}.s64 < 0) & (({temp}.u64 > 0x3F) || "
      "((uint64_t({r1}.s64 >> {temp}.u64) << {temp}.u64) != {r1}.u64));",
      "\tif ({temp}.u64 > 0x3F) {temp}.u64 = 0x3F;", "\t{r0}.s64 = {r1}.s64 >> {temp}.u64;"}},
    {"srawi",
     {"\t{xer}.ca = ({r1}.s32 < 0) & (({r1}.u32 & 0x{low:X}) != 0);", "\t{r0}.s64 = {r1}.s32 >> {sh};"},
     Mask::kNone, {"\t{xer}.ca = 0;", "\t{r0}.s64 = {r1}.s32;"}},
    {"sradi",
     {"\t{xer}.ca = ({r1}.s64 < 0) & (({r1}.u64 & 0x{low:X}) != 0);", "\t{r0}.s64 = {r1}.s64 >> {sh};"},
     Mask::kNone, {"\t{xer}.ca = 0;", "\t{r0}.s64 = {r1}.s64;"}},
};

void EmitLogical(BuilderContext& c, const LogicalRow& row) {
  const uint32_t field = c.operand(2);
  const uint64_t mask = MaskOf(row.mask, c);
  const uint64_t low = field < 64 ? (uint64_t{1} << field) - 1 : ~uint64_t{0};
  const auto emit = [&](const auto& lines) {
    EmitRowLines(c, lines, Named("r0", GprOf(c, 0)), Named("r1", GprOf(c, 1)), Named("r2", GprOf(c, 2)),
                 Named("xer", XerText(c)), Named("temp", TempText(c)), Named("ui", field),
                 Named("sh", field), Named("uis", field << 16), Named("mask", mask),
                 Named("nmask", ~mask), Named("low", low));
  };
  if (field == 0 && !row.when_sh_zero[0].empty()) {
    emit(row.when_sh_zero);
  } else {
    emit(row.lines);
  }
  emitRecordForm(c);
  UpdateMark(c, row.mmio);
}

// The condition-register bit operations.
struct CrRow {
  std::string_view mnemonic;
  std::string_view op;
  bool negate_first;
  bool negate_second;
  bool negate_result;
};

constexpr CrRow kCrOperations[] = {
    {"crand", "&", false, false, false},  {"crandc", "&", false, true, false},
    {"crnand", "&", false, false, true},  {"cror", "|", false, false, false},
    {"crorc", "|", false, true, false},   {"crnor", "|", false, false, true},
    {"crxor", "^", false, false, false},  {"creqv", "^", false, false, true},
    // The names the decoder gives cror, crnor, crxor and creqv when their
    // source bits (and for crclr and crset the destination) are equal; they
    // are translated as the base operation.
    {"crmove", "|", false, false, false}, {"crnot", "|", false, false, true},
    {"crclr", "^", false, false, false},  {"crset", "^", false, false, true},
};

void EmitCrOperation(BuilderContext& c, const CrRow& row) {
  emitCrLogical(c, row.op, row.negate_first, row.negate_second, row.negate_result);
}

std::string Negated(std::string text, bool negate) { return negate ? "!(" + text + ")" : text; }

constexpr auto kRows =
    JoinRows(RowBuilders<kLogical, EmitLogical>(), RowBuilders<kCrOperations, EmitCrOperation>());

}  // namespace

void emitCrLogical(BuilderContext& c, std::string_view op, bool negate_first, bool negate_second,
                   bool negate_result) {
  const uint32_t word = c.insn->word;
  const std::string a = Negated(CrBitText(c, word >> 16 & 0x1F), negate_first);
  const std::string b = Negated(CrBitText(c, word >> 11 & 0x1F), negate_second);
  const std::string expression = Negated(fmt::format("{} {} {}", a, op, b), negate_result);
  c.emit("\t{} = {};", CrBitText(c, word >> 21 & 0x1F), expression);
}

std::span<const BuilderRow> LogicalBuilders() { return kRows; }

}  // namespace zav::codegen
