/* Integer arithmetic: 32-bit and 64-bit sums, products, high products,
   negation, saturation, and 64-bit division written out by hand. */
#include "corpus.h"

//@ add3 1 2 3
//@ add3 0x7FFFFFFF 1 -5
//@ add3 -1 -1 0x80000000
i32 add3(i32 a, i32 b, i32 c) { return a + b + c; }

//@ mul_sub 12345 6789 -77
//@ mul_sub 0x10001 0x10001 3
//@ mul_sub -46341 46341 0
i32 mul_sub(i32 a, i32 b, i32 c) { return a * b - c; }

//@ mul_small 100
//@ mul_small -0x2000000
i32 mul_small(i32 a) { return a * 100 + a * -3; }

//@ mulhi_signed 0x40000000 4
//@ mulhi_signed -1 -1
//@ mulhi_signed 0x80000000 0x80000000
//@ mulhi_signed 123456789 -987654321
i32 mulhi_signed(i32 a, i32 b) { return (i32)(((i64)a * b) >> 32); }

//@ mulhi_unsigned 0xFFFFFFFF 0xFFFFFFFF
//@ mulhi_unsigned 0x80000000 2
//@ mulhi_unsigned 123456789 987654321
u32 mulhi_unsigned(u32 a, u32 b) { return (u32)(((u64)a * b) >> 32); }

//@ add64 ll:0x00000001FFFFFFFF ll:1
//@ add64 ll:-1 ll:-1
//@ add64 ll:0x7FFFFFFFFFFFFFFF ll:1
i64 add64(i64 a, i64 b) { return a + b; }

//@ sub64 ll:0x100000000 ll:1
//@ sub64 ll:0 ll:0x8000000000000000
//@ sub64 ll:-5 ll:7
i64 sub64(i64 a, i64 b) { return a - b; }

//@ neg64 ll:1
//@ neg64 ll:0
//@ neg64 ll:0x8000000000000000
i64 neg64(i64 a) { return -a; }

//@ mul64 ll:0x123456789 ll:0x987654321
//@ mul64 ll:-1 ll:-1
//@ mul64 ll:0xFFFFFFFF ll:0xFFFFFFFF
u64 mul64(u64 a, u64 b) { return a * b; }

//@ widen_mul -7 123456789
//@ widen_mul 0x7FFFFFFF 0x7FFFFFFF
i64 widen_mul(i32 a, i32 b) { return (i64)a * b; }

//@ abs32 -5
//@ abs32 0x80000000
//@ abs32 77
i32 abs32(i32 a) { return a < 0 ? -a : a; }

//@ saturating_add 0x7FFFFFF0 0x20
//@ saturating_add -0x7FFFFFF0 -0x20
//@ saturating_add 5 -9
i32 saturating_add(i32 a, i32 b) {
  i32 sum;
  if (__builtin_add_overflow(a, b, &sum)) return a < 0 ? (i32)0x80000000 : 0x7FFFFFFF;
  return sum;
}

//@ carry_out 0xFFFFFFFF 1
//@ carry_out 0x80000000 0x7FFFFFFF
u32 carry_out(u32 a, u32 b) {
  u32 sum;
  return __builtin_add_overflow(a, b, &sum) + sum;
}

/* Unsigned 64-bit division by shifting and subtracting. */
NOINLINE u64 udivmod64(u64 n, u64 d, u64 *remainder) {
  u64 q = 0, r = 0;
  for (int i = 63; i >= 0; --i) {
    r = (r << 1) | ((n >> i) & 1);
    if (r >= d) {
      r -= d;
      q |= (u64)1 << i;
    }
  }
  if (remainder) *remainder = r;
  return q;
}

//@ udiv64 ll:1000000000000 ll:7
//@ udiv64 ll:-1 ll:0x100000001
//@ udiv64 ll:5 ll:9
u64 udiv64(u64 n, u64 d) { return udivmod64(n, d, 0); }

//@ umod64 ll:1000000000000 ll:7
//@ umod64 ll:0xFEDCBA9876543210 ll:0x12345
u64 umod64(u64 n, u64 d) {
  u64 r;
  udivmod64(n, d, &r);
  return r;
}

//@ sum_to 10
//@ sum_to 0
//@ sum_to 100000
i64 sum_to(i32 n) {
  i64 total = 0;
  for (i32 i = 1; i <= n; ++i) total += i;
  return total;
}
