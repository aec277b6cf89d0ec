#include "codegen/builders/float.h"

#include "codegen/builders/row_builders.h"

// Every FPR holds a double; single-precision results are rounded through a
// float. No FPSCR bit is computed and record forms do not update CR1.
namespace zav::codegen {
namespace {

// Placeholders of the line: {f0} to {f3} the FPRs of operands 0 to 3, {cr}
// the CR field of operand 0.
struct FloatRow {
  std::string_view mnemonic;
  std::array<std::string_view, 1> line;
};

constexpr FloatRow kFloat[] = {
    // Sign and move operations work on the bit pattern, so NaNs and signed
    // zeros pass unchanged.
    {"fabs", {"\t{f0}.u64 = {f1}.u64 & ~0x8000000000000000;"}},
    {"fnabs", {"\t{f0}.u64 = {f1}.u64 | 0x8000000000000000;"}},
    {"fneg", {"\t{f0}.u64 = {f1}.u64 ^ 0x8000000000000000;"}},
    {"fmr", {"\t{f0}.f64 = {f1}.f64;"}},
    {"fadd", {"\t{f0}.f64 = {f1}.f64 + {f2}.f64;"}},
    {"fadds", {"\t{f0}.f64 = double(float({f1}.f64 + {f2}.f64));"}},
    {"fsub", {"\t{f0}.f64 = {f1}.f64 - {f2}.f64;"}},
    {"fsubs", {"\t{f0}.f64 = double(float({f1}.f64 - {f2}.f64));"}},
    {"fmul", {"\t{f0}.f64 = {f1}.f64 * {f2}.f64;"}},
    {"fmuls", {"\t{f0}.f64 = double(float({f1}.f64 * {f2}.f64));"}},
    {"fdiv", {"\t{f0}.f64 = {f1}.f64 / {f2}.f64;"}},
    {"fdivs", {"\t{f0}.f64 = double(float({f1}.f64 / {f2}.f64));"}},
    // FRA x FRC with FRB, rounded once before the negation.
    {"fmadd", {"\t{f0}.f64 = std::fma({f1}.f64, {f2}.f64, {f3}.f64);"}},
    {"fmadds", {"\t{f0}.f64 = double(float(std::fma({f1}.f64, {f2}.f64, {f3}.f64)));"}},
    {"fmsub", {"\t{f0}.f64 = std::fma({f1}.f64, {f2}.f64, -{f3}.f64);"}},
    {"fmsubs", {"\t{f0}.f64 = double(float(std::fma({f1}.f64, {f2}.f64, -{f3}.f64)));"}},
    {"fnmadd", {"\t{f0}.f64 = -std::fma({f1}.f64, {f2}.f64, {f3}.f64);"}},
    {"fnmadds", {"\t{f0}.f64 = double(float(-std::fma({f1}.f64, {f2}.f64, {f3}.f64)));"}},
    {"fnmsub", {"\t{f0}.f64 = -std::fma({f1}.f64, {f2}.f64, -{f3}.f64);"}},
    {"fnmsubs", {"\t{f0}.f64 = double(float(-std::fma({f1}.f64, {f2}.f64, -{f3}.f64)));"}},
    {"fsel", {"\t{f0}.f64 = {f1}.f64 >= 0.0 ? {f2}.f64 : {f3}.f64;"}},
    {"fsqrt", {"\t{f0}.f64 = sqrt({f1}.f64);"}},
    {"fsqrts", {"\t{f0}.f64 = double(float(sqrt({f1}.f64)));"}},
    // The estimates are exact results rounded to single precision.
    {"fres", {"\t{f0}.f64 = double(float(1.0 / {f1}.f64));"}},
    {"frsqrte", {"\t{f0}.f64 = double(float(1.0 / sqrt({f1}.f64)));"}},
    {"frsp", {"\t{f0}.f64 = double(float({f1}.f64));"}},
    {"fcfid", {"\t{f0}.f64 = double({f1}.s64);"}},
    // Conversions to integers: a NaN gives the most negative integer of the
    // width, a value at or above the largest integer saturates, and the rest
    // converts on the host, whose out-of-range result is the most negative
    // integer too.
    {"fctid",
     {"\t{f0}.s64 = std::isnan({f1}.f64) ? int64_t(0x8000000000000000ULL) : ({f1}.f64 >= double(LLONG_MAX)) ? "
      "LLONG_MAX : simde_mm_cvtsd_si64(simde_mm_load_sd(&{f1}.f64));"}},
    {"fctidz",
     {"\t{f0}.s64 = std::isnan({f1}.f64) ? int64_t(0x8000000000000000ULL) : ({f1}.f64 >= double(LLONG_MAX)) ? "
      "LLONG_MAX : simde_mm_cvttsd_si64(simde_mm_load_sd(&{f1}.f64));"}},
    {"fctiw",
     {"\t{f0}.s64 = std::isnan({f1}.f64) ? int64_t(0x80000000U) : ({f1}.f64 >= double(INT_MAX)) ? INT_MAX : "
      "simde_mm_cvtsd_si32(simde_mm_load_sd(&{f1}.f64));"}},
    {"fctiwz",
     {"\t{f0}.s64 = std::isnan({f1}.f64) ? int64_t(0x80000000U) : ({f1}.f64 >= double(INT_MAX)) ? INT_MAX : "
      "simde_mm_cvttsd_si32(simde_mm_load_sd(&{f1}.f64));"}},
    // Ordered and unordered compares are not told apart.
    {"fcmpu", {"\t{cr}.compare({f1}.f64, {f2}.f64);"}},
    {"fcmpo", {"\t{cr}.compare({f1}.f64, {f2}.f64);"}},
};

void EmitFloat(BuilderContext& c, const FloatRow& row) {
  c.emit_flush_mode(false);
  EmitRowLines(c, row.line, Named("f0", FprOf(c, 0)), Named("f1", FprOf(c, 1)), Named("f2", FprOf(c, 2)),
               Named("f3", FprOf(c, 3)), Named("cr", CrField(c, c.operand(0))));
}

constexpr auto kRows = RowBuilders<kFloat, EmitFloat>();

}  // namespace

std::span<const BuilderRow> FloatBuilders() { return kRows; }

}  // namespace zav::codegen
