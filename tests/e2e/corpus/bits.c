/* Bit manipulation: counting, rotates, masks, field extraction and
   insertion, byte swaps in registers, sign extension, shifts by variable
   and constant amounts, 32-bit and 64-bit. */
#include "corpus.h"

//@ count_leading 0
//@ count_leading 1
//@ count_leading 0x80000000
//@ count_leading 0x00FF0000
i32 count_leading(u32 x) { return x == 0 ? 32 : __builtin_clz(x); }

//@ count_trailing 0x00000100
//@ count_trailing 0x80000000
//@ count_trailing 1
i32 count_trailing(u32 x) { return __builtin_ctz(x); }

//@ count_ones 0
//@ count_ones 0xFFFFFFFF
//@ count_ones 0x12345678
i32 count_ones(u32 x) {
  i32 n = 0;
  while (x) {
    x &= x - 1;
    ++n;
  }
  return n;
}

//@ count_leading64 ll:0x0000000100000000
//@ count_leading64 ll:0x00000000000000FF
//@ count_leading64 ll:1
i32 count_leading64(u64 x) { return __builtin_clzll(x); }

//@ rotate_left 0x12345678 4
//@ rotate_left 0x80000001 31
//@ rotate_left 0xDEADBEEF 0
u32 rotate_left(u32 x, u32 n) { return (x << (n & 31)) | (x >> ((32 - n) & 31)); }

//@ rotate_const 0x12345678
u32 rotate_const(u32 x) { return ((x << 8) | (x >> 24)) ^ ((x >> 3) | (x << 29)); }

//@ extract_field 0xDEADBEEF 4 8
//@ extract_field 0xFFFFFFFF 0 32
//@ extract_field 0x80000000 31 1
u32 extract_field(u32 x, u32 shift, u32 width) {
  return width >= 32 ? x >> shift : (x >> shift) & ((1u << width) - 1);
}

//@ fields 0xDEADBEEF
//@ fields 0x01234567
u32 fields(u32 x) { return ((x >> 5) & 0x3F) | ((x & 0xFF0) << 12) | (x & 0x80000001); }

//@ insert_field 0xFFFFFFFF 0x12
//@ insert_field 0 0xFF
u32 insert_field(u32 x, u32 v) { return (x & ~0x0000FF00u) | ((v & 0xFF) << 8); }

struct packed {
  u32 a : 3;
  u32 b : 7;
  i32 c : 9;
  u32 d : 13;
};

//@ bitfield_struct 5 100 -200 8000
//@ bitfield_struct 7 127 255 8191
i32 bitfield_struct(u32 a, u32 b, i32 c, u32 d) {
  struct packed p;
  p.a = a;
  p.b = b;
  p.c = c;
  p.d = d;
  p.b += 1;
  return (i32)(p.a + p.b + p.d) + p.c;
}

//@ swap32 0x12345678
//@ swap32 0xFF000000
u32 swap32(u32 x) { return __builtin_bswap32(x); }

//@ swap16 0x1234
//@ swap16 0xFF80
u32 swap16(u32 x) { return __builtin_bswap16((u16)x); }

//@ swap64 ll:0x0123456789ABCDEF
u64 swap64(u64 x) { return __builtin_bswap64(x); }

//@ sign_extend 0x80 0x8000
//@ sign_extend 0x7F 0x7FFF
//@ sign_extend 0x12345680 0x1234F000
i32 sign_extend(i32 byte, i32 half) { return (i8)byte * 3 + (i16)half; }

//@ logic_mix 0xF0F0F0F0 0x0FF00FF0
//@ logic_mix 0 0xFFFFFFFF
u32 logic_mix(u32 a, u32 b) { return (a & ~b) ^ (a | ~b) ^ ~(a & b) ^ ~(a | b) ^ ~(a ^ b); }

//@ shift_vars 0x80000001 0
//@ shift_vars 0x80000001 1
//@ shift_vars 0x80000001 31
//@ shift_vars -12345 7
i32 shift_vars(i32 x, i32 n) { return (i32)(((u32)x << n) ^ ((u32)x >> n)) + (x >> n); }

//@ shift_consts 0x89ABCDEF
//@ shift_consts -1
i32 shift_consts(i32 x) { return (x >> 3) + (i32)((u32)x >> 29) + (x << 7) + (x >> 31); }

//@ shl64 ll:0x0123456789ABCDEF 0
//@ shl64 ll:0x0123456789ABCDEF 4
//@ shl64 ll:0x0123456789ABCDEF 32
//@ shl64 ll:0x0123456789ABCDEF 63
u64 shl64(u64 x, i32 n) { return x << n; }

//@ sar64 ll:0x8123456789ABCDEF 4
//@ sar64 ll:0x8123456789ABCDEF 36
//@ sar64 ll:0x7123456789ABCDEF 63
i64 sar64(i64 x, i32 n) { return x >> n; }

//@ shr64 ll:0x8123456789ABCDEF 1
//@ shr64 ll:0x8123456789ABCDEF 40
u64 shr64(u64 x, i32 n) { return x >> n; }

//@ shift64_consts ll:0x8123456789ABCDEF
u64 shift64_consts(u64 x) { return (x << 12) ^ (x >> 40) ^ (u64)((i64)x >> 17); }

//@ is_power_of_two 64
//@ is_power_of_two 0
//@ is_power_of_two 96
i32 is_power_of_two(u32 x) { return x != 0 && (x & (x - 1)) == 0; }
