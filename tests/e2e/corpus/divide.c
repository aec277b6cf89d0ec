/* Division and remainder: by variables (divw, divwu), by constants
   (multiply-high sequences and shifts), signed and unsigned. Divisors are
   never 0 and never -1 with a dividend of INT_MIN: the guest leaves those
   quotients undefined. */
#include "corpus.h"

//@ div_signed 100 7
//@ div_signed -100 7
//@ div_signed 100 -7
//@ div_signed 0x80000000 2
//@ div_signed 7 100
i32 div_signed(i32 a, i32 b) { return a / b; }

//@ div_unsigned 0xFFFFFFFF 3
//@ div_unsigned 0x80000000 0xFFFFFFFF
//@ div_unsigned 12345678 1
u32 div_unsigned(u32 a, u32 b) { return a / b; }

//@ mod_signed -100 7
//@ mod_signed 100 -7
//@ mod_signed 0x7FFFFFFF 0x10000
i32 mod_signed(i32 a, i32 b) { return a % b; }

//@ mod_unsigned 0xFFFFFFFF 10
//@ mod_unsigned 5 0x80000000
u32 mod_unsigned(u32 a, u32 b) { return a % b; }

//@ div_by_constants 1000000
//@ div_by_constants -1000001
//@ div_by_constants 0x80000000
//@ div_by_constants 0x7FFFFFFF
//@ div_by_constants -7
i32 div_by_constants(i32 a) { return a / 7 + a / -3 + a / 10 + a / 16 + a % 16 + a % 9; }

//@ udiv_by_constants 0xFFFFFFFF
//@ udiv_by_constants 999999999
//@ udiv_by_constants 6
u32 udiv_by_constants(u32 a) { return a / 7 + a / 10 + a / 1000 + a % 7 + a % 64 + a / 0x80000001u; }

//@ digits 0
//@ digits 1234567890
//@ digits -99
i32 digits(i32 value) {
  u32 v = value < 0 ? -(u32)value : (u32)value;
  i32 count = 0;
  do {
    ++count;
    v /= 10;
  } while (v != 0);
  return count;
}

//@ gcd 48 18
//@ gcd 17 5
//@ gcd 0 9
//@ gcd 1071 462
u32 gcd(u32 a, u32 b) {
  while (b != 0) {
    const u32 t = a % b;
    a = b;
    b = t;
  }
  return a;
}
