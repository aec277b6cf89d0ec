#pragma once

#include <cstdint>
#include <span>

#include "codegen/builders/builder_row.h"
#include "codegen/builders/context.h"

namespace zav::codegen {

// Translates the instruction through the builder of its identifier. An
// identifier without a builder becomes an UNIMPLEMENTED comment and a
// ZAV_UNIMPLEMENTED statement (with a warning); the result is then true.
bool DispatchInstruction(uint32_t builder_id, BuilderContext& context);

// The identifier whose builder translates the instruction: the vector-128
// byte unpacks whose VA128 field is 96 are the halfword unpacks.
uint32_t EffectiveBuilderId(uint32_t builder_id, const ppc::PpcDecoded& insn);

// The identifier a row's mnemonic stands for (0 when the table has none).
uint32_t RowBuilderId(const BuilderRow& row);

// Every family's rows, in the order they join the dispatch table.
using BuilderFamily = std::span<const BuilderRow>();
std::span<BuilderFamily* const> BuilderFamilies();

}  // namespace zav::codegen
