#pragma once

#include <cstdint>

namespace zav::codegen {

// The general-purpose registers that a host-order instruction word may
// write, one bit per register (bit n for rn). The answer errs on the side of
// writing: an encoding the table does not know counts as writing every
// register. Calls are not special here: what a callee changes is the
// caller's to assume.
uint32_t GprWriteMask(uint32_t word);

}  // namespace zav::codegen
