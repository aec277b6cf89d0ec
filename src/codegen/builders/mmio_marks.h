#pragma once

#include <cstdint>

#include "codegen/builders/context.h"

// The function's marks of GPRs that hold the base address of a device
// (MMIO) region; the memory builders use the device macros through them.
namespace zav::codegen {

// An upper half that lis or oris puts into a register as a device base:
// 0x7FC8 to 0x7FCF, or 0x7FEA.
constexpr bool IsDeviceUpperHalf(uint32_t value) { return (value & 0xFFFFFFF8u) == 0x7FC8 || value == 0x7FEA; }

inline bool IsMarked(const LocalsUsage& usage, uint32_t gpr) {
  return gpr < 32 && (usage.mmio_base_mask >> gpr & 1) != 0;
}

inline void SetMark(LocalsUsage& usage, uint32_t gpr, bool marked) {
  if (gpr >= 32) return;
  const uint32_t bit = uint32_t{1} << gpr;
  usage.mmio_base_mask = marked ? usage.mmio_base_mask | bit : usage.mmio_base_mask & ~bit;
}

}  // namespace zav::codegen
