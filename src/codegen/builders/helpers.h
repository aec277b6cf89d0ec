#pragma once

#include <cstdint>
#include <string_view>

#include "codegen/builders/context.h"

namespace zav::codegen {

// A conditional branch that stays inside the function when its target lies
// there, else a conditional return.
void emitBranchWithBoundsCheck(const BuilderContext& c, uint32_t target, std::string_view condition,
                               std::string_view name);

}  // namespace zav::codegen
