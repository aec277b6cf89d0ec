#pragma once

#include <span>
#include <string_view>

#include "codegen/builders/builder_row.h"

namespace zav::codegen {

// "cr.compare<type>(ra.view, rb.view, xer);" for operands BF, RA, RB.
void emitCompareRegister(BuilderContext& c, std::string_view type, std::string_view view);

// "cr.compare<type>(ra.view, imm, xer);" for operands BF, RA and an
// immediate printed as a signed or unsigned 32-bit decimal.
void emitCompareImmediate(BuilderContext& c, std::string_view type, std::string_view view, bool signed_immediate);

// The integer compare builders.
std::span<const BuilderRow> CompareBuilders();

}  // namespace zav::codegen
