#pragma once

#include <cstdint>

// A guest general-purpose or floating-point register (also CTR, the
// reservation value and the scratch locals of generated code). The views
// alias the same eight bytes on a little-endian host: u32 is the low word,
// u8 the low byte, f32 the low word read as a float.
union PPCRegister {
  uint64_t u64;
  int64_t s64;
  uint32_t u32;
  int32_t s32;
  uint16_t u16;
  int16_t s16;
  uint8_t u8;
  int8_t s8;
  double f64;
  float f32;
};
static_assert(sizeof(PPCRegister) == 8);

// A guest vector register. It holds the guest's 16 big-endian bytes in
// reverse order: u8[j] is guest byte 15 - j, u16[j] guest halfword 7 - j,
// u32[j] guest word 3 - j and u64[j] guest doubleword 1 - j, each element in
// host byte order.
union alignas(16) PPCVRegister {
  uint64_t u64[2];
  uint32_t u32[4];
  int32_t s32[4];
  float f32[4];
  uint16_t u16[8];
  int16_t s16[8];
  uint8_t u8[16];
  int8_t s8[16];
};
static_assert(sizeof(PPCVRegister) == 16 && alignof(PPCVRegister) == 16);

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "Generated code assumes a little-endian host"
#endif
