#pragma once

#include <cstdint>
#include <span>

#include "codegen/isa/analysis_decoder.h"

namespace zav::codegen {

// Whether the index register of a jump-table pattern still holds the index
// the table was read with when the `bctr` is reached. It does not when an
// instruction from the scaling of the index on writes it (gcc loads the
// entry into the index register itself, or moves an argument into it before
// an indirect tail call), nor when the pattern scales it in place (gcc's
// `slwi r3,r3,2`).
struct IndexAtBctr {
  bool holds_index = true;
  uint32_t changed_at = 0;  // when it does not: the instruction that changes it
};

// `passed`: the instructions a detector's backward scan met, from the one
// before the `bctr` backwards; `load`: the address of the table load (or of
// the add that sums the address of a word load) among them; `index`: the
// register the detector reports. The walk ends at the instruction that
// produced the index (a write of the register before the instruction that
// reads it for the table, not an in-place shift) or at a compare of it.
IndexAtBctr IndexRegisterAtBctr(std::span<const DecodedInstruction> passed, uint32_t load, uint8_t index);

}  // namespace zav::codegen
