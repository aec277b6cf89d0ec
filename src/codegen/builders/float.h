#pragma once

#include <span>

#include "codegen/builders/builder_row.h"

namespace zav::codegen {

// The scalar floating-point builders: moves and sign operations, arithmetic,
// fused multiply-add, square root and estimates, rounding, conversions,
// select and compares. Each runs with the host's denormal flush disabled.
std::span<const BuilderRow> FloatBuilders();

}  // namespace zav::codegen
