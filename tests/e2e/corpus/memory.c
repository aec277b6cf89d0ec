/* Memory: byte, halfword, word and doubleword loads and stores (signed and
   unsigned, indexed and with update), byte-reversed accesses, struct
   copies small and large, strings, and globals in .data and .bss. */
#include "corpus.h"

//@ sum_bytes b:1,2,3,250,255,128 6
//@ sum_bytes b:0x80,0x7F 2
i32 sum_bytes(const u8 *p, u32 n) {
  i32 s = 0;
  for (u32 i = 0; i < n; ++i) s += p[i];
  return s;
}

//@ sum_signed_bytes b:1,2,3,250,255,128 6
i32 sum_signed_bytes(const i8 *p, u32 n) {
  i32 s = 0;
  for (u32 i = 0; i < n; ++i) s += p[i] * (i32)(i + 1);
  return s;
}

//@ sum_halves h:1,0xFFFF,0x8000,0x7FFF,1234 5
i32 sum_halves(const u16 *p, u32 n) {
  i32 s = 0;
  for (u32 i = 0; i < n; ++i) s += p[i] - (i16)p[i];
  return s;
}

//@ sum_words w:1,-2,0x7FFFFFFF,5 4
i64 sum_words(const i32 *p, u32 n) {
  i64 s = 0;
  for (u32 i = 0; i < n; ++i) s += p[i];
  return s;
}

//@ sum_doublewords q:0x100000000,0xFFFFFFFFFFFFFFFF,0x123456789 3
u64 sum_doublewords(const u64 *p, u32 n) {
  u64 s = 0;
  for (u32 i = 0; i < n; ++i) s += p[i];
  return s;
}

//@ store_widths z:32 0x11223344 ll:0x5566778899AABBCC
void store_widths(u8 *out, u32 w, u64 q) {
  out[0] = (u8)w;
  *(u16 *)(out + 2) = (u16)w;
  *(u32 *)(out + 4) = w;
  *(u64 *)(out + 8) = q;
  *(i16 *)(out + 16) = (i16)(w >> 16);
  out[18] = (u8)(q >> 56);
  *(u32 *)(out + 20) = (u32)(q >> 16);
}

//@ load_indexed w:10,20,30,40,50 h:5,6,7 b:9,8,7 2
i32 load_indexed(const i32 *w, const i16 *h, const u8 *b, u32 i) { return w[i] + h[i] * 100 + b[i] * 10000; }

//@ load_reversed w:0x11223344,0x55667788
u32 load_reversed(const u32 *p) { return __builtin_bswap32(p[0]) + __builtin_bswap32(p[1]); }

//@ load_reversed_half h:0x1234,0x80FF
u32 load_reversed_half(const u16 *p) { return __builtin_bswap16(p[0]) | (u32)__builtin_bswap16(p[1]) << 16; }

//@ store_reversed z:8 0x11223344 0xAABB
void store_reversed(u8 *out, u32 w, u32 h) {
  *(u32 *)out = __builtin_bswap32(w);
  *(u16 *)(out + 4) = __builtin_bswap16((u16)h);
}

//@ load_reversed64 q:0x0102030405060708
u64 load_reversed64(const u64 *p) { return __builtin_bswap64(*p); }

struct small {
  u8 tag;
  i16 count;
  i32 value;
};

struct big {
  i32 values[24];
  struct small inner;
  u64 wide;
};

//@ copy_small z:8 w:0x01FF0000,0x12345678
void copy_small(struct small *to, const struct small *from) { *to = *from; }

//@ copy_big z:120 w:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,0x05008000,0x7FFFFFFF,0xFFFFFFFF,0xEEEEEEEE
void copy_big(struct big *to, const struct big *from) { *to = *from; }

NOINLINE struct small make_small(u8 tag, i16 count, i32 value) {
  struct small s = {tag, count, value};
  return s;
}

//@ return_struct 7 -3 100000
i32 return_struct(u8 tag, i16 count, i32 value) {
  const struct small s = make_small(tag, count, value);
  return s.tag + s.count * 10 + s.value;
}

NOINLINE struct big make_big(i32 seed) {
  struct big b;
  for (i32 i = 0; i < 24; ++i) b.values[i] = seed * i;
  b.inner.tag = (u8)seed;
  b.inner.count = (i16)-seed;
  b.inner.value = seed << 8;
  b.wide = (u64)seed << 40;
  return b;
}

//@ big_by_value 3
//@ big_by_value -9
i64 big_by_value(i32 seed) {
  struct big b = make_big(seed);
  i64 s = b.inner.tag + b.inner.count + b.inner.value + (i64)b.wide;
  for (i32 i = 0; i < 24; ++i) s += b.values[i];
  return s;
}

//@ fill z:64 0xAB 37
void fill(u8 *out, u32 value, u32 n) { memset(out, (int)value, n); }

//@ move_overlapping b:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16 3
void move_overlapping(u8 *p, u32 by) { memmove(p + by, p, 10); }

//@ string_length s:hello
//@ string_length s:
u32 string_length(const char *s) {
  const char *p = s;
  while (*p) ++p;
  return (u32)(p - s);
}

//@ string_compare s:apple s:apricot
//@ string_compare s:same s:same
//@ string_compare s:zz s:z
i32 string_compare(const char *a, const char *b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return (u8)*a - (u8)*b;
}

//@ reverse_copy z:16 s:abcdefghij
void reverse_copy(char *to, const char *from) {
  u32 n = string_length(from);
  for (u32 i = 0; i < n; ++i) to[i] = from[n - 1 - i];
  to[n] = 0;
}

//@ compare_blocks w:1,2,3 w:1,2,4 12
i32 compare_blocks(const void *a, const void *b, u32 n) { return memcmp(a, b, n); }

i32 table_data[8] = {3, 1, 4, 1, 5, 9, 2, 6};
u16 history[16];
u32 history_count;

//@ record 5
//@ record 0xFFFF
//@ record 77
u32 record(u32 v) {
  history[history_count++ & 15] = (u16)v;
  table_data[v & 7] += (i32)v;
  return history_count;
}

//@ global_sum
i32 global_sum(void) {
  i32 s = 0;
  for (u32 i = 0; i < 8; ++i) s += table_data[i];
  for (u32 i = 0; i < 16; ++i) s += history[i];
  return s;
}

//@ transpose z:64 w:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16
void transpose(i32 *to, const i32 *from) {
  for (u32 r = 0; r < 4; ++r) {
    for (u32 c = 0; c < 4; ++c) to[c * 4 + r] = from[r * 4 + c];
  }
}

//@ histogram z:16 b:0,1,2,3,3,3,2,1,0,0,255,17 12
void histogram(u32 *bins, const u8 *data, u32 n) {
  for (u32 i = 0; i < n; ++i) ++bins[data[i] & 3];
}
