#pragma once

#include <span>

#include "codegen/builders/builder_row.h"

namespace zav::codegen {

// The vector builder families. Vector registers hold the guest's bytes in
// reverse order (host byte j is guest byte 15 - j), so every lane constant
// of these builders is the guest rule seen through that order.

// Reservations (lwarx, ldarx, stwcx., stdcx.) and the VMX and VMX128 loads
// and stores.
std::span<const BuilderRow> VectorMemoryBuilders();
// Floating-point, integer and logical arithmetic.
std::span<const BuilderRow> VectorArithmeticBuilders();
// Merges, permutes, shifts, rotates, splats, packs and unpacks.
std::span<const BuilderRow> VectorPermuteBuilders();
// The Direct3D packs and unpacks of VMX128.
std::span<const BuilderRow> VectorD3dBuilders();
// Compares with their CR6 record forms, and the scaled conversions.
std::span<const BuilderRow> VectorCompareBuilders();

}  // namespace zav::codegen
