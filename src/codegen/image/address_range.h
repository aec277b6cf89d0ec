#pragma once

#include <algorithm>
#include <cstdint>

namespace zav::codegen {

// A half-open range [start, end) of guest addresses.
struct AddressRange {
  uint32_t start = 0;
  uint32_t end = 0;
};

// Whether `address` lies in [start, start + size). The sum is taken without
// 32-bit wrap-around, so a range that runs past the top of the address space
// never holds the low addresses.
inline bool RangeHolds(uint32_t start, uint64_t size, uint32_t address) {
  return address >= start && address - start < size;
}

// The end of [start, start + size) without 32-bit wrap-around.
inline uint64_t RangeEnd(uint32_t start, uint64_t size) { return uint64_t{start} + size; }

// A 64-bit byte count narrowed to a 32-bit size, saturating at the largest.
inline uint32_t ClampSize(uint64_t size) {
  return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

}  // namespace zav::codegen
