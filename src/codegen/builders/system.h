#pragma once

#include <cstdint>
#include <span>

#include "codegen/builders/builder_row.h"
#include "codegen/builders/row_builders.h"

namespace zav::codegen {

// A conditional trap on the condition bits of TO over the operand texts of
// A and B (signed and unsigned views): nothing for TO 0, an unconditional
// trap for TO 31, else one trap guarded by the tests of the set bits.
void emitTrap(BuilderContext& c, uint32_t to, const LazyText& a_signed, const LazyText& a_unsigned,
              const LazyText& b_signed, const LazyText& b_unsigned);

// The system and special-purpose register builders: hints and barriers,
// traps, cache-block zeroing, moves between GPRs and CR, XER, CTR, LR, MSR,
// FPSCR and the time base.
std::span<const BuilderRow> SystemBuilders();

}  // namespace zav::codegen
