/* What a freestanding program needs besides the corpus: the memory
   functions gcc calls for block copies and clears, the 64-bit shifts that
   it calls out of line at -Os, and the 64-bit divisions. Written so that
   none of them calls itself. */
#include "corpus.h"

void *memcpy(void *to, const void *from, size_t n) {
  u8 *d = to;
  const u8 *s = from;
  while (n--) *d++ = *s++;
  return to;
}

void *memmove(void *to, const void *from, size_t n) {
  u8 *d = to;
  const u8 *s = from;
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    while (n--) d[n] = s[n];
  }
  return to;
}

void *memset(void *to, int value, size_t n) {
  u8 *d = to;
  while (n--) *d++ = (u8)value;
  return to;
}

int memcmp(const void *a, const void *b, size_t n) {
  const u8 *p = a, *q = b;
  for (; n; --n, ++p, ++q) {
    if (*p != *q) return *p < *q ? -1 : 1;
  }
  return 0;
}

typedef union {
  i64 all;
  struct {
    i32 high;
    u32 low;
  } half;
} words64;

i64 __ashldi3(i64 value, int shift) {
  words64 in = {value}, out;
  if (shift == 0) return value;
  if (shift >= 32) {
    out.half.low = 0;
    out.half.high = (i32)(in.half.low << (shift - 32));
  } else {
    out.half.low = in.half.low << shift;
    out.half.high = (i32)(((u32)in.half.high << shift) | (in.half.low >> (32 - shift)));
  }
  return out.all;
}

i64 __ashrdi3(i64 value, int shift) {
  words64 in = {value}, out;
  if (shift == 0) return value;
  if (shift >= 32) {
    out.half.high = in.half.high >> 31;
    out.half.low = (u32)(in.half.high >> (shift - 32));
  } else {
    out.half.high = in.half.high >> shift;
    out.half.low = ((u32)in.half.high << (32 - shift)) | (in.half.low >> shift);
  }
  return out.all;
}

i64 __lshrdi3(i64 value, int shift) {
  words64 in = {value}, out;
  if (shift == 0) return value;
  if (shift >= 32) {
    out.half.high = 0;
    out.half.low = (u32)in.half.high >> (shift - 32);
  } else {
    out.half.high = (i32)((u32)in.half.high >> shift);
    out.half.low = ((u32)in.half.high << (32 - shift)) | (in.half.low >> shift);
  }
  return out.all;
}

/* The 64-bit divisions gcc calls out of line, by shifting and subtracting
   a bit at a time (shifts by one only, which gcc keeps inline). */
static u64 divide_bits(u64 n, u64 d, u64 *remainder) {
  u64 q = 0, r = 0;
  for (int i = 0; i < 64; ++i) {
    r = (r << 1) | (n >> 63);
    n <<= 1;
    q <<= 1;
    if (r >= d) {
      r -= d;
      q |= 1;
    }
  }
  *remainder = r;
  return q;
}

u64 __udivdi3(u64 n, u64 d) {
  u64 r;
  return divide_bits(n, d, &r);
}

u64 __umoddi3(u64 n, u64 d) {
  u64 r;
  divide_bits(n, d, &r);
  return r;
}

i64 __divdi3(i64 n, i64 d) {
  u64 r;
  const u64 q = divide_bits(n < 0 ? -(u64)n : (u64)n, d < 0 ? -(u64)d : (u64)d, &r);
  return (i64)((n < 0) != (d < 0) ? -q : q);
}

i64 __moddi3(i64 n, i64 d) {
  u64 r;
  divide_bits(n < 0 ? -(u64)n : (u64)n, d < 0 ? -(u64)d : (u64)d, &r);
  return (i64)(n < 0 ? -r : r);
}

/* The register save and restore routines of the 32-bit SVR4 ABI that gcc
   calls at -Os: _savegpr_N stores rN to r31 (_savefpr_N fN to f31) below
   the address in r11, _restgpr_N (_restfpr_N) loads them back, and
   _restgpr_N_x (_restfpr_N_x) loads them back, then returns from the
   caller through the frame at r11. Each entry falls through into the
   next, so each one's size runs to the end of its chain, as the toolkit's
   own save and restore helpers are sized. */
#define PLAIN_CHAIN(name, access, width)                        \
  "\t.irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\n" \
  "\t.globl " name "\\n\n"                                         \
  "\t.type " name "\\n, @function\n"                               \
  "\t.size " name "\\n, 4*(32-\\n)+4\n"                            \
  name "\\n:\n"                                                    \
  "\t" access " \\n,-" #width "*(32-\\n)(11)\n"                    \
  "\t.endr\n"                                                      \
  "\tblr\n"
#define RESTORE_CHAIN(name, load, width)                        \
  "\t.irp n,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30\n"    \
  "\t.globl " name "\\n\\()_x\n"                                   \
  "\t.type " name "\\n\\()_x, @function\n"                         \
  "\t.size " name "\\n\\()_x, 4*(31-\\n)+20\n"                     \
  name "\\n\\()_x:\n"                                              \
  "\t" load " \\n,-" #width "*(32-\\n)(11)\n"                      \
  "\t.endr\n"                                                      \
  "\t.globl " name "31_x\n"                                        \
  "\t.type " name "31_x, @function\n"                              \
  "\t.size " name "31_x, 20\n"                                     \
  name "31_x:\n"                                                   \
  "\tlwz 0,4(11)\n"                                                \
  "\t" load " 31,-" #width "(11)\n"                                \
  "\tmtlr 0\n"                                                     \
  "\tmr 1,11\n"                                                    \
  "\tblr\n"

__asm__("\t.text\n" PLAIN_CHAIN("_savegpr_", "stw", 4) PLAIN_CHAIN("_restgpr_", "lwz", 4)
            RESTORE_CHAIN("_restgpr_", "lwz", 4) PLAIN_CHAIN("_savefpr_", "stfd", 8)
            PLAIN_CHAIN("_restfpr_", "lfd", 8) RESTORE_CHAIN("_restfpr_", "lfd", 8));
