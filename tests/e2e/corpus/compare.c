/* Comparisons: signed and unsigned, 32-bit and 64-bit, as values (set on
   condition), as selects (minimum, maximum, clamp) and as branches. */
#include "corpus.h"

//@ compare_signed 1 2
//@ compare_signed -1 1
//@ compare_signed 5 5
//@ compare_signed 0x80000000 0x7FFFFFFF
i32 compare_signed(i32 a, i32 b) { return (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4 | (a != b) << 5; }

//@ compare_unsigned 1 2
//@ compare_unsigned 0xFFFFFFFF 1
//@ compare_unsigned 7 7
u32 compare_unsigned(u32 a, u32 b) { return (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3; }

//@ is_zero 0
//@ is_zero 0x80000000
i32 is_zero(i32 a) { return a == 0; }

//@ min_max -5 3
//@ min_max 0x80000000 0x7FFFFFFF
//@ min_max 0xFFFFFFFF 1
i32 min_max(i32 a, i32 b) {
  const i32 smin = a < b ? a : b;
  const u32 umax = (u32)a > (u32)b ? (u32)a : (u32)b;
  return smin * 3 + (i32)umax;
}

//@ clamp 500 0 255
//@ clamp -5 0 255
//@ clamp 77 0 255
i32 clamp(i32 v, i32 lo, i32 hi) { return v < lo ? lo : v > hi ? hi : v; }

//@ sign_of -9
//@ sign_of 0
//@ sign_of 9
i32 sign_of(i32 v) { return (v > 0) - (v < 0); }

//@ compare64 ll:0x100000000 ll:0xFFFFFFFF
//@ compare64 ll:-1 ll:1
//@ compare64 ll:0x8000000000000000 ll:0x7FFFFFFFFFFFFFFF
//@ compare64 ll:42 ll:42
i32 compare64(i64 a, i64 b) { return (a < b) | ((u64)a < (u64)b) << 1 | (a == b) << 2 | (a >= b) << 3; }

//@ three_way 3 9
//@ three_way 9 3
//@ three_way 4 4
i32 three_way(i32 a, i32 b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

//@ in_ranges 5
//@ in_ranges 50
//@ in_ranges 500
//@ in_ranges -1
i32 in_ranges(i32 v) { return (v >= 0 && v < 10) || (v > 40 && v <= 60) || v == 500; }
