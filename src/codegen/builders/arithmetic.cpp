#include "codegen/builders/arithmetic.h"

#include "codegen/builders/row_builders.h"

// Integer arithmetic keeps all 64 bits of the result; carries come from the
// low 32 bits, and a carry is always computed from the sources before the
// destination is written, so a destination that is also a source is read
// before it changes.
namespace zav::codegen {
namespace {

// Placeholders of the lines: {r0} {r1} {r2} the GPRs of operands 0 to 2,
// {xer}, {temp}, {imm} the immediate (operand 2) as a signed number, {immu}
// the same as an unsigned 32-bit number, {nimmu} its complement.
struct ArithmeticRow {
  std::string_view mnemonic;
  std::array<std::string_view, 3> lines;
};

constexpr ArithmeticRow kArithmetic[] = {
    {"add", {"\t{r0}.u64 = {r1}.u64 + {r2}.u64;"}},
    {"addc", {"\t{xer}.ca = {r1}.u32 + {r2}.u32 < {r1}.u32;", "\t{r0}.u64 = {r1}.u64 + {r2}.u64;"}},
    {"adde",
     {"\t{temp}.u8 = ({r1}.u32 + {r2}.u32 < {r1}.u32) | ({r1}.u32 + {r2}.u32 + {xer}.ca < {xer}.ca);",
      "\t{r0}.u64 = {r1}.u64 + {r2}.u64 + {xer}.ca;", "\t{xer}.ca = {temp}.u8;"}},
    {"addic", {"\t{xer}.ca = {r1}.u32 > {nimmu};", "\t{r0}.s64 = {r1}.s64 + {imm};"}},
    {"addme",
     {"\t{temp}.u8 = ({r1}.u32 + 0xFFFFFFFFu < {r1}.u32) | ({r1}.u32 + 0xFFFFFFFFu + {xer}.ca < {xer}.ca);",
      "\t{r0}.u64 = {r1}.u64 + {xer}.ca + 0xFFFFFFFFFFFFFFFFull;", "\t{xer}.ca = {temp}.u8;"}},
    {"addze",
     {"\t{temp}.s64 = {r1}.s64 + {xer}.ca;", "\t{xer}.ca = {temp}.u32 < {r1}.u32;", "\t{r0}.s64 = {temp}.s64;"}},
    {"subf", {"\t{r0}.u64 = {r2}.u64 - {r1}.u64;"}},
    {"subfc", {"\t{xer}.ca = {r2}.u32 >= {r1}.u32;", "\t{r0}.u64 = {r2}.u64 - {r1}.u64;"}},
    {"subfe",
     {"\t{temp}.u8 = (~{r1}.u32 + {r2}.u32 < ~{r1}.u32) | (~{r1}.u32 + {r2}.u32 + {xer}.ca < {xer}.ca);",
      "\t{r0}.u64 = ~{r1}.u64 + {r2}.u64 + {xer}.ca;", "\t{xer}.ca = {temp}.u8;"}},
    {"subfic", {"\t{xer}.ca = {r1}.u32 <= {immu};", "\t{r0}.u64 = static_cast<uint64_t>({imm}) - {r1}.u64;"}},
    {"subfme",
     {"\t{temp}.u8 = (~{r1}.u32 + 0xFFFFFFFFu < ~{r1}.u32) | (~{r1}.u32 + 0xFFFFFFFFu + {xer}.ca < {xer}.ca);",
      "\t{r0}.u64 = ~{r1}.u64 + {xer}.ca + 0xFFFFFFFFFFFFFFFFull;", "\t{xer}.ca = {temp}.u8;"}},
    {"subfze",
     {"\t{temp}.u8 = ~{r1}.u32 + {xer}.ca < ~{r1}.u32;", "\t{r0}.u64 = ~{r1}.u64 + {xer}.ca;",
      "\t{xer}.ca = {temp}.u8;"}},
    {"neg", {"\t{r0}.s64 = static_cast<int64_t>(-{r1}.u64);"}},
    {"mullw", {"\t{r0}.s64 = int64_t({r1}.s32) * int64_t({r2}.s32);"}},
    {"mulhw", {"\t{r0}.s64 = (int64_t({r1}.s32) * int64_t({r2}.s32)) >> 32;"}},
    {"mulhwu", {"\t{r0}.u64 = (uint64_t({r1}.u32) * uint64_t({r2}.u32)) >> 32;"}},
    {"mulli", {"\t{r0}.s64 = static_cast<int64_t>({r1}.u64 * static_cast<uint64_t>({imm}));"}},
    {"mulld", {"\t{r0}.s64 = static_cast<int64_t>({r1}.u64 * {r2}.u64);"}},
    {"mulhd",
     {"\t{r0}.s64 = static_cast<int64_t>((static_cast<__int128>(static_cast<int64_t>({r1}.s64)) * "
      "static_cast<__int128>(static_cast<int64_t>({r2}.s64))) >> 64);"}},
    {"mulhdu",
     {"\t{r0}.u64 = static_cast<uint64_t>((static_cast<__uint128_t>({r1}.u64) * "
      "static_cast<__uint128_t>({r2}.u64)) >> 64);"}},
    {"divw",
     {"\t{r0}.u64 = uint32_t(({r2}.s32 && !({r1}.s32 == INT32_MIN && {r2}.s32 == -1)) ? {r1}.s32 / {r2}.s32 : 0);"}},
    {"divwu", {"\t{r0}.u64 = uint32_t({r2}.u32 ? {r1}.u32 / {r2}.u32 : 0);"}},
    {"divd", {"\t{r0}.s64 = ({r2}.s64 && !({r1}.s64 == INT64_MIN && {r2}.s64 == -1)) ? {r1}.s64 / {r2}.s64 : 0;"}},
    {"divdu", {"\t{r0}.u64 = {r2}.u64 ? {r1}.u64 / {r2}.u64 : 0;"}},
};

void EmitArithmetic(BuilderContext& c, const ArithmeticRow& row) {
  const uint32_t immediate = c.operand(2);
  EmitRowLines(c, row.lines, Named("r0", GprOf(c, 0)), Named("r1", GprOf(c, 1)), Named("r2", GprOf(c, 2)),
               Named("xer", XerText(c)), Named("temp", TempText(c)),
               Named("imm", static_cast<int32_t>(immediate)), Named("immu", immediate),
               Named("nimmu", ~immediate));
  emitRecordForm(c);
}

// addi and addis: RA 0 stands for no register, so the sum is the immediate.
void EmitAddImmediate(const BuilderContext& c, int32_t immediate) {
  const uint32_t ra = c.operand(1);
  if (ra != 0) {
    c.emitPieces('\t', GprText{&c, c.operand(0)}, ".s64 = ", GprText{&c, ra}, ".s64 + ", immediate, ';');
  } else {
    c.emitPieces('\t', GprText{&c, c.operand(0)}, ".s64 = ", immediate, ';');
  }
}

bool build_addi(BuilderContext& c) {
  EmitAddImmediate(c, static_cast<int32_t>(c.operand(2)));
  return true;
}

bool build_addis(BuilderContext& c) {
  EmitAddImmediate(c, static_cast<int32_t>(c.operand(2) << 16));
  return true;
}

constexpr BuilderRow kImmediateAdds[] = {
    {"addi", build_addi},
    {"addis", build_addis},
};

constexpr auto kRows = JoinRows(RowBuilders<kArithmetic, EmitArithmetic>(), std::to_array(kImmediateAdds));

}  // namespace

void emitRecordForm(const BuilderContext& c) {
  if (!c.isRecordForm()) return;
  c.emit("\t{}.compare<int32_t>({}.s32, 0, {});", c.cr(0), c.r(c.operand(0)), c.xer());
}

std::span<const BuilderRow> ArithmeticBuilders() { return kRows; }

}  // namespace zav::codegen
