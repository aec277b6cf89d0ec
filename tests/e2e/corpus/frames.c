/* Frames and calls as programs make them: variadic functions, arguments
   past the registers, variable-length arrays, frames larger than a signed
   16-bit offset reaches, conditions combined in the condition register,
   and an interpreter that dispatches through computed gotos. */
#include "corpus.h"

/* COUNT values, each a word (kind 0), a doubleword (1) or a double (2)
   as KINDS names them. Called directly with words and doublewords only:
   whether the doubles were saved depends on a condition bit of the caller. */
//@ sum_variadic b:0,1,0,0 4 -5 ll:0x123456789 7 0x7FFFFFFF
//@ sum_variadic b:1,0,0,0,0 5 ll:-1 1 2 3 4
NOINLINE i64 sum_variadic(const u8 *kinds, u32 count, ...) {
  __builtin_va_list args;
  __builtin_va_start(args, count);
  i64 total = 0;
  double real = 0;
  for (u32 i = 0; i < count; ++i) {
    if (kinds[i] == 0) total += __builtin_va_arg(args, i32);
    if (kinds[i] == 1) total += __builtin_va_arg(args, i64);
    if (kinds[i] == 2) real += __builtin_va_arg(args, double);
  }
  __builtin_va_end(args);
  return total + (i64)(i32)(real * 16);
}

//@differs O0,O1,O2,O3,Os variadic_calls: a call of a variadic function sets condition bit 6 first (crset 6 when doubles travel in registers, crclr 6 when none do), and the crset and crclr aliases have no builders
//@ variadic_calls b:0,1,2,0,2,1,0,0,2,0,0,0,2,2,2 -5 ll:0x123456789
//@ variadic_calls b:0,1,2,0,2,1,0,0,2,0,0,0,2,2,2 0x1FFFFFFF ll:-1
i64 variadic_calls(const u8 *kinds, i32 a, i64 b) {
  const i64 first = sum_variadic(kinds, 3, a, b, 0.5);
  const i64 second = sum_variadic(kinds + 3, 12, a, 1.25, b, a * 3, a - 1, -2.5, 7, 8, 9, 0.0625, 3.0, -1.5);
  return first * 3 + second;
}

/* Ten words and ten doubles: the last two of each travel on the stack. */
NOINLINE i32 many_arguments(i32 a, i32 b, i32 c, i32 d, i32 e, i32 f, i32 g, i32 h, i32 i, i32 j, double p,
                            double q, double r, double s, double t, double u, double v, double w, double x,
                            double y) {
  const double reals = p - q * 2 + r * 3 - s * 4 + t * 5 - u * 6 + v * 7 - w * 8 + x * 9 - y * 10;
  return a - b * 2 + c * 3 - d * 4 + e * 5 - f * 6 + g * 7 - h * 8 + i * 9 - j * 10 + (i32)reals;
}

//@ call_many_arguments 3 d:0.25
//@ call_many_arguments -100 d:-8
i32 call_many_arguments(i32 base, double real) {
  return many_arguments(base, base + 1, base * 2, 4, 5, base - 6, 7, 8, base ^ 9, 10, real, 1.5, 2, real * 3, 4,
                        5, 6, 7, real + 8, 9.5);
}

/* A variable-length array sized by the argument, below a frame pointer. */
//@ running_minimum w:5,3,8,1,9,0x80000000,4 7
//@ running_minimum w:42 1
u32 running_minimum(const i32 *values, u32 n) {
  i32 minimum[n];
  u32 check = 0;
  for (u32 i = 0; i < n; ++i) {
    minimum[i] = i == 0 || values[i] < minimum[i - 1] ? values[i] : minimum[i - 1];
  }
  for (u32 i = 0; i < n; ++i) check = check * 7 + (u32)minimum[n - 1 - i];
  return check;
}

/* A frame of more than 32K, reached through large offsets. */
//@ large_frame 3 5000
//@ large_frame 0x10001 9000
u32 large_frame(u32 seed, u32 reach) {
  u32 buffer[9000];
  for (u32 i = 0; i < 9000; ++i) buffer[i] = seed * i + (i >> 3);
  u32 total = 0;
  for (u32 i = 0; i < reach; i += 97) total += buffer[i] ^ buffer[8999 - i];
  return total + buffer[reach - 1];
}

/* Conditions that gcc combines with the condition-register logic. */
//@ combined_conditions 1 2 d:1 d:2
//@ combined_conditions 5 5 d:-0 d:0
//@ combined_conditions -3 7 d:3 d:-3
//@ combined_conditions 0x80000000 0x7FFFFFFF d:1e300 d:1e300
//@ combined_conditions 1 2 d:nan d:1
//@ combined_conditions 2 1 d:1 d:nan
//@ combined_conditions 0 0 d:inf d:nan
//@ combined_conditions 4 4 d:-inf d:inf
u32 combined_conditions(i32 a, i32 b, double x, double y) {
  u32 bits = 0;
  bits |= (a < b || x <= y) << 0;
  bits |= (a >= b && x > y) << 1;
  bits |= (x >= y) << 2;
  bits |= (x <= y && a != b) << 3;
  bits |= ((u32)a < (u32)b) << 4;
  bits |= (a == 0 || b == 0 || x == y) << 5;
  bits |= !(x < y || x > y) << 6;
  bits |= (x != x) << 7;
  bits |= !(x >= y) << 8;
  return bits;
}

/* An interpreter that jumps to each handler through a table of labels. */
//@differs O1,O2,O3,Os threaded_interpreter: the computed goto loads the handler from a table of label addresses with no bound compare, so no jump table is found; the bctr is taken for a call through CTR to an address inside the function, where no function starts
//@ threaded_interpreter b:1,5,1,7,2,4,1,3,3,5,0
//@ threaded_interpreter b:6,1,2,5,0
//@ threaded_interpreter b:0
i32 threaded_interpreter(const u8 *code) {
  static void *const handlers[] = {&&halt, &&push, &&add, &&mul, &&neg, &&dup, &&bad};
  i32 stack[16];
  u32 sp = 0;
  const u8 *pc = code;
#define DISPATCH() goto *handlers[*pc++ % 7]
  DISPATCH();
push:
  stack[sp++ & 15] = *pc++;
  DISPATCH();
add:
  --sp;
  stack[(sp - 1) & 15] += stack[sp & 15];
  DISPATCH();
mul:
  --sp;
  stack[(sp - 1) & 15] *= stack[sp & 15];
  DISPATCH();
neg:
  stack[(sp - 1) & 15] = -stack[(sp - 1) & 15];
  DISPATCH();
dup:
  stack[sp & 15] = stack[(sp - 1) & 15];
  ++sp;
  DISPATCH();
bad:
  return -1;
halt:
#undef DISPATCH
  return sp ? stack[(sp - 1) & 15] : 0;
}
