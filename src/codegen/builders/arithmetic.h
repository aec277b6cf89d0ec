#pragma once

#include <span>

#include "codegen/builders/builder_row.h"

namespace zav::codegen {

// The CR0 update of a record form ("add." and the like): field 0 from the low
// word of the register in operand 0 compared with 0 as a signed value.
// Nothing for an instruction whose mnemonic has no full stop.
void emitRecordForm(const BuilderContext& c);

// The integer add, subtract, negate, multiply and divide builders.
std::span<const BuilderRow> ArithmeticBuilders();

}  // namespace zav::codegen
