#pragma once

#include <span>

#include "codegen/builders/builder_row.h"

namespace zav::codegen {

// The system and special-purpose register builders.
std::span<const BuilderRow> SystemBuilders();

}  // namespace zav::codegen
