#pragma once

#include <span>

#include "codegen/builders/builder_row.h"

namespace zav::codegen {

// The branch builders: gotos inside the function, calls and tail calls,
// returns, counter loops and switches over jump tables.
std::span<const BuilderRow> ControlFlowBuilders();

}  // namespace zav::codegen
