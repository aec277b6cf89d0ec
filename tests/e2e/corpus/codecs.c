/* Codecs and small data structures: base64, an LZ77 decoder with
   overlapping copies, UTF-8 decoding, a binary heap, binary search, a
   bitset, calendar arithmetic, and lines drawn into a bitmap. */
#include "corpus.h"

//@ base64_encode z:64 s:Man_is_distinguished 20
//@ base64_encode z:64 b:0xFF,0xFE,0x00,0x80,0x7F 5
//@ base64_encode z:64 b:0 0
u32 base64_encode(char *out, const u8 *in, u32 n) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  u32 o = 0, i = 0;
  for (; i + 2 < n; i += 3) {
    const u32 v = (u32)in[i] << 16 | (u32)in[i + 1] << 8 | in[i + 2];
    out[o++] = alphabet[v >> 18];
    out[o++] = alphabet[(v >> 12) & 63];
    out[o++] = alphabet[(v >> 6) & 63];
    out[o++] = alphabet[v & 63];
  }
  if (i < n) {
    const u32 v = (u32)in[i] << 16 | (i + 1 < n ? (u32)in[i + 1] << 8 : 0);
    out[o++] = alphabet[v >> 18];
    out[o++] = alphabet[(v >> 12) & 63];
    out[o++] = i + 1 < n ? alphabet[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  out[o] = 0;
  return o;
}

NOINLINE i32 base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

/* Returns the decoded length, or -1 at a character outside the alphabet. */
//@ base64_decode z:48 s:TWFuIGlzIGRpc3Rpbmd1aXNoZWQ=
//@ base64_decode z:48 s://7+AIB/
//@ base64_decode z:48 s:ab$d
i32 base64_decode(u8 *out, const char *in) {
  u32 bits = 0, count = 0;
  i32 o = 0;
  for (; *in && *in != '='; ++in) {
    const i32 v = base64_value(*in);
    if (v < 0) return -1;
    bits = bits << 6 | (u32)v;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out[o++] = (u8)(bits >> count);
    }
  }
  return o;
}

/* Tokens: a byte below 0x80 is a literal; 0x80 | length-3 followed by a
   distance byte copies from the output already written, overlapping. */
//@ lz_decode z:64 b:0x61,0x62,0x63,0x85,3,0x78,0x80,1,0x79,0x8A,2 11
//@ lz_decode z:64 b:0x41,0x8F,1 3
u32 lz_decode(u8 *out, const u8 *in, u32 n) {
  u32 o = 0;
  for (u32 i = 0; i < n;) {
    const u8 token = in[i++];
    if (token < 0x80) {
      out[o++] = token;
      continue;
    }
    const u32 length = (token & 0x7F) + 3;
    const u32 distance = in[i++];
    for (u32 k = 0; k < length; ++k, ++o) out[o] = out[o - distance];
  }
  return o;
}

/* Decodes UTF-8 into code points; malformed sequences become 0xFFFD. */
//@ utf8_decode z:80 b:0x41,0xC3,0xA9,0xE2,0x82,0xAC,0xF0,0x9F,0x98,0x80,0x80,0xC3,0x41,0xF4,0x90,0x80,0x80,0xED,0xA0,0x80 20
u32 utf8_decode(u32 *out, const u8 *s, u32 n) {
  u32 count = 0;
  for (u32 i = 0; i < n;) {
    const u8 lead = s[i];
    u32 need = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 9;
    u32 cp = need == 0 ? lead : need == 1 ? lead & 0x1Fu : need == 2 ? lead & 0x0Fu : lead & 0x07u;
    u32 k = 1;
    if (need == 9) {
      out[count++] = 0xFFFD;
      ++i;
      continue;
    }
    for (; k <= need && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) cp = cp << 6 | (s[i + k] & 0x3Fu);
    const u32 minimum = need == 1 ? 0x80 : need == 2 ? 0x800 : need == 3 ? 0x10000 : 0;
    const u32 bad = k <= need || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    out[count++] = bad ? 0xFFFD : cp;
    i += bad ? (k > 1 ? k : 1) : need + 1;
  }
  return count;
}

/* Heapsort over halfwords through a max-heap's sift-down. */
NOINLINE void sift_down(i16 *heap, u32 root, u32 n) {
  for (;;) {
    u32 child = 2 * root + 1;
    if (child >= n) return;
    if (child + 1 < n && heap[child + 1] > heap[child]) ++child;
    if (heap[root] >= heap[child]) return;
    const i16 t = heap[root];
    heap[root] = heap[child];
    heap[child] = t;
    root = child;
  }
}

//@ heap_sort h:5,-3,32767,-32768,0,7,7,-1,100,2,9,-50 12
//@ heap_sort h:1 1
void heap_sort(i16 *values, u32 n) {
  for (u32 i = n / 2; i-- > 0;) sift_down(values, i, n);
  for (u32 end = n; end > 1; --end) {
    const i16 t = values[0];
    values[0] = values[end - 1];
    values[end - 1] = t;
    sift_down(values, 0, end - 1);
  }
}

/* The position of each needle in a sorted array, or -1. */
//@ search_all z:24 w:-100,-5,0,3,3,8,1000,0x7FFFFFFF 8 w:3,-100,0x7FFFFFFF,4,-101,1000 6
i32 search_all(i32 *found, const i32 *sorted, u32 n, const i32 *needles, u32 count) {
  i32 hits = 0;
  for (u32 k = 0; k < count; ++k) {
    u32 low = 0, high = n;
    while (low < high) {
      const u32 middle = low + (high - low) / 2;
      if (sorted[middle] < needles[k]) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    found[k] = low < n && sorted[low] == needles[k] ? (i32)low : -1;
    hits += found[k] >= 0;
  }
  return hits;
}

NOINLINE u32 ones(u32 v) {
  u32 count = 0;
  for (; v; v &= v - 1) ++count;
  return count;
}

/* A bitset of 256 bits: set the listed bits, clear every third, then
   report the count, the lowest and the highest bit left. */
//@ bitset_run z:32 b:0,1,2,3,31,32,33,63,64,127,128,200,254,255 14
//@ bitset_run z:32 b:3,6,9 3
u32 bitset_run(u32 *bits, const u8 *indices, u32 n) {
  for (u32 i = 0; i < n; ++i) bits[indices[i] >> 5] |= 0x80000000u >> (indices[i] & 31);
  for (u32 b = 0; b < 256; b += 3) bits[b >> 5] &= ~(0x80000000u >> (b & 31));
  u32 count = 0, lowest = 0xFF, highest = 0xFF;
  for (u32 w = 0; w < 8; ++w) {
    count += ones(bits[w]);
    if (bits[w] && lowest == 0xFF) lowest = w * 32 + __builtin_clz(bits[w]);
    if (bits[w]) highest = w * 32 + 31 - __builtin_ctz(bits[w]);
  }
  return count << 16 | lowest << 8 | highest;
}

/* Days since 1970-01-01 of a proleptic Gregorian date, and back. */
NOINLINE i32 days_from_civil(i32 y, u32 m, u32 d) {
  y -= m <= 2;
  const i32 era = (y >= 0 ? y : y - 399) / 400;
  const u32 yoe = (u32)(y - era * 400);
  const u32 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const u32 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (i32)doe - 719468;
}

//@ calendar_round_trip 2000 2 29
//@ calendar_round_trip 1969 12 31
//@ calendar_round_trip -4713 11 24
//@ calendar_round_trip 9999 12 31
i32 calendar_round_trip(i32 year, u32 month, u32 day) {
  const i32 z = days_from_civil(year, month, day) + 719468;
  const i32 era = (z >= 0 ? z : z - 146096) / 146097;
  const u32 doe = (u32)(z - era * 146097);
  const u32 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const u32 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const u32 mp = (5 * doy + 2) / 153;
  const u32 d = doy - (153 * mp + 2) / 5 + 1;
  const u32 m = mp < 10 ? mp + 3 : mp - 9;
  const i32 y = (i32)yoe + era * 400 + (m <= 2);
  const i32 weekday = ((z - 719468) % 7 + 11) % 7;
  return (y * 100 + (i32)m) * 100 + (i32)d + weekday * 100000000 * (y == year && m == month && d == day);
}

/* Bresenham lines into a 32x32 bitmap of words, one bit a pixel. */
NOINLINE void draw_line(u32 *bitmap, i32 x0, i32 y0, i32 x1, i32 y1) {
  const i32 dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
  const i32 dy = y1 > y0 ? y0 - y1 : y1 - y0, sy = y0 < y1 ? 1 : -1;
  i32 error = dx + dy;
  for (;;) {
    bitmap[y0 & 31] |= 1u << (x0 & 31);
    if (x0 == x1 && y0 == y1) return;
    const i32 e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

//@ draw_polygon z:128 b:1,1,30,5,20,28,3,20 4
u32 draw_polygon(u32 *bitmap, const u8 *points, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    const u32 j = (i + 1) % n;
    draw_line(bitmap, points[2 * i], points[2 * i + 1], points[2 * j], points[2 * j + 1]);
  }
  u32 lit = 0;
  for (u32 r = 0; r < 32; ++r) lit += ones(bitmap[r]);
  return lit;
}
