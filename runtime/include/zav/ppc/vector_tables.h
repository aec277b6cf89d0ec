#pragma once

#include <cstdint>

// Byte-shuffle rows for the vector loads and stores of generated code, each
// table 16 rows of 16 bytes, row s at offset s * 16, for a vector register
// that holds the guest bytes in reverse order (host byte j = guest byte
// 15 - j). An index with its top bit set makes the shuffle yield zero.
//
// VectorMaskL   row s: the lvlx image of an aligned quadword for an address
//               with low bits s; row 0 reverses the quadword (lvx, stvx).
// VectorMaskR   row s: the lvrx image (row 0 is never used).
// VectorShiftTableL / VectorShiftTableR   row s: the lvsl / lvsr result for
//               shift s, already in register order.

#define ZAV_VT_ROW(f, s)                                                                      \
  f(s, 0), f(s, 1), f(s, 2), f(s, 3), f(s, 4), f(s, 5), f(s, 6), f(s, 7), f(s, 8), f(s, 9), \
      f(s, 10), f(s, 11), f(s, 12), f(s, 13), f(s, 14), f(s, 15)
#define ZAV_VT_TABLE(f)                                                                   \
  ZAV_VT_ROW(f, 0), ZAV_VT_ROW(f, 1), ZAV_VT_ROW(f, 2), ZAV_VT_ROW(f, 3), ZAV_VT_ROW(f, 4), \
      ZAV_VT_ROW(f, 5), ZAV_VT_ROW(f, 6), ZAV_VT_ROW(f, 7), ZAV_VT_ROW(f, 8),                 \
      ZAV_VT_ROW(f, 9), ZAV_VT_ROW(f, 10), ZAV_VT_ROW(f, 11), ZAV_VT_ROW(f, 12),              \
      ZAV_VT_ROW(f, 13), ZAV_VT_ROW(f, 14), ZAV_VT_ROW(f, 15)

#define ZAV_VT_MASK_L(s, j) uint8_t((j) >= (s) ? 15 - (j) + (s) : 0x80)
#define ZAV_VT_MASK_R(s, j) uint8_t((j) < (s) ? (s) - 1 - (j) : 0x80)
#define ZAV_VT_SHIFT_L(s, j) uint8_t((s) + 15 - (j))
#define ZAV_VT_SHIFT_R(s, j) uint8_t(31 - (s) - (j))

alignas(16) inline constexpr uint8_t VectorMaskL[256] = {ZAV_VT_TABLE(ZAV_VT_MASK_L)};
alignas(16) inline constexpr uint8_t VectorMaskR[256] = {ZAV_VT_TABLE(ZAV_VT_MASK_R)};
alignas(16) inline constexpr uint8_t VectorShiftTableL[256] = {ZAV_VT_TABLE(ZAV_VT_SHIFT_L)};
alignas(16) inline constexpr uint8_t VectorShiftTableR[256] = {ZAV_VT_TABLE(ZAV_VT_SHIFT_R)};

#undef ZAV_VT_ROW
#undef ZAV_VT_TABLE
#undef ZAV_VT_MASK_L
#undef ZAV_VT_MASK_R
#undef ZAV_VT_SHIFT_L
#undef ZAV_VT_SHIFT_R
