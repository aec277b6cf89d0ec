#pragma once

#include <string_view>

#include "codegen/builders/context.h"

namespace zav::codegen {

// One row of a builder family's table: the base mnemonic whose opcode-table
// identifier reaches the builder.
struct BuilderRow {
  std::string_view mnemonic;
  InstructionBuilder* builder;
};

}  // namespace zav::codegen
