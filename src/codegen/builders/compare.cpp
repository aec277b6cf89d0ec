/*
 * Writes the C++ statement for each integer compare instruction, driven by one table. A row fixes
 * the operand kind, the compared type and the register view, and EmitCompare uses the kind to
 * choose between the register and the immediate line. Type and view must agree in width and sign,
 * since both go into the text unchecked.
 */
#include "codegen/builders/compare.h"

#include "codegen/builders/row_builders.h"

namespace zav::codegen {
namespace {

enum class Operand { kRegister, kSignedImmediate, kUnsignedImmediate };

struct CompareRow {
  std::string_view mnemonic;
  Operand operand;
  std::string_view type;
  std::string_view view;
};

constexpr CompareRow kCompares[] = {
    {"cmpw", Operand::kRegister, "int32_t", "s32"},
    {"cmplw", Operand::kRegister, "uint32_t", "u32"},
    {"cmpd", Operand::kRegister, "int64_t", "s64"},
    {"cmpld", Operand::kRegister, "uint64_t", "u64"},
    {"cmpwi", Operand::kSignedImmediate, "int32_t", "s32"},
    {"cmplwi", Operand::kUnsignedImmediate, "uint32_t", "u32"},
    {"cmpdi", Operand::kSignedImmediate, "int64_t", "s64"},
    {"cmpldi", Operand::kUnsignedImmediate, "uint64_t", "u64"},
};

void EmitCompare(BuilderContext& c, const CompareRow& row) {
  if (row.operand == Operand::kRegister) {
    emitCompareRegister(c, row.type, row.view);
  } else {
    emitCompareImmediate(c, row.type, row.view, row.operand == Operand::kSignedImmediate);
  }
}

constexpr auto kRows = RowBuilders<kCompares, EmitCompare>();

}  // namespace

void emitCompareRegister(BuilderContext& c, std::string_view type, std::string_view view) {
  c.emit("\t{}.compare<{}>({}.{}, {}.{}, {});", c.cr(c.operand(0)), type, c.r(c.operand(1)), view,
         c.r(c.operand(2)), view, c.xer());
}

void emitCompareImmediate(BuilderContext& c, std::string_view type, std::string_view view, bool signed_immediate) {
  const uint32_t immediate = c.operand(2);
  // The operand is held as an unsigned 32-bit word, so the cast restores the sign: 0xFFFFFFFF
  // prints as -1 for cmpwi and cmpdi, but as 4294967295 on the unsigned path.
  const std::string number =
      signed_immediate ? fmt::format("{}", static_cast<int32_t>(immediate)) : fmt::format("{}", immediate);
  c.emit("\t{}.compare<{}>({}.{}, {}, {});", c.cr(c.operand(0)), type, c.r(c.operand(1)), view, number, c.xer());
}

std::span<const BuilderRow> CompareBuilders() { return kRows; }

}  // namespace zav::codegen
