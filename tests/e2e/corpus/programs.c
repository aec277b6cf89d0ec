/* Program-like code where many instructions meet: checksums and hashes
   over buffers (CRC-32, CRC-16, Adler-32, FNV-1a, SHA-256, ChaCha20), a
   bignum over 32-bit limbs with its carry chains, number formatting into
   buffers, and 64-bit arithmetic in loops that calls the division helpers
   of support.c. */
#include "corpus.h"

//@ crc32_bitwise s:123456789 9
//@ crc32_bitwise b:0,0xFF,0x80,0x7F,1,2,3,4,5,6,7,8,9,10,11,12,13 17
u32 crc32_bitwise(const u8 *p, u32 n) {
  u32 crc = 0xFFFFFFFF;
  for (u32 i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & -(crc & 1));
  }
  return ~crc;
}

/* The table built on the stack for each call. */
//@ crc32_table s:123456789 9
//@ crc32_table s:The_quick_brown_fox_jumps_over_the_lazy_dog 43
u32 crc32_table(const u8 *p, u32 n) {
  u32 table[256];
  for (u32 i = 0; i < 256; ++i) {
    u32 c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  u32 crc = 0xFFFFFFFF;
  for (u32 i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

/* Most significant bit first, in halfwords. */
//@ crc16_ccitt s:123456789 9
//@ crc16_ccitt b:0xFF,0xFF,0,0 4
u16 crc16_ccitt(const u8 *p, u32 n) {
  u16 crc = 0xFFFF;
  for (u32 i = 0; i < n; ++i) {
    crc ^= (u16)(p[i] << 8);
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? (u16)((crc << 1) ^ 0x1021) : (u16)(crc << 1);
  }
  return crc;
}

//@ adler32 s:Wikipedia 9
//@ adler32 b:255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255 16
u32 adler32(const u8 *p, u32 n) {
  u32 a = 1, b = 0;
  for (u32 i = 0; i < n; ++i) {
    a = (a + p[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

//@ fnv1a32 s:hello_world
u32 fnv1a32(const char *s) {
  u32 h = 2166136261u;
  while (*s) h = (h ^ (u8)*s++) * 16777619u;
  return h;
}

//@ fnv1a64 s:hello_world 11
//@ fnv1a64 b:0xFF,0x00,0x80 3
u64 fnv1a64(const u8 *p, u32 n) {
  u64 h = 0xCBF29CE484222325ull;
  for (u32 i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

#define ROTR32(x, n) (((x) >> (n)) | ((x) << (32 - (n))))
#define ROTL32(x, n) (((x) << (n)) | ((x) >> (32 - (n))))

static const u32 sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

/* One compression of a 64-byte block into the eight words of the state. */
NOINLINE void sha256_compress(u32 *state, const u8 *block) {
  u32 w[64];
  for (u32 i = 0; i < 16; ++i) {
    w[i] = (u32)block[4 * i] << 24 | (u32)block[4 * i + 1] << 16 | (u32)block[4 * i + 2] << 8 | block[4 * i + 3];
  }
  for (u32 i = 16; i < 64; ++i) {
    const u32 s0 = ROTR32(w[i - 15], 7) ^ ROTR32(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const u32 s1 = ROTR32(w[i - 2], 17) ^ ROTR32(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  u32 a = state[0], b = state[1], c = state[2], d = state[3];
  u32 e = state[4], f = state[5], g = state[6], h = state[7];
  for (u32 i = 0; i < 64; ++i) {
    const u32 t1 = h + (ROTR32(e, 6) ^ ROTR32(e, 11) ^ ROTR32(e, 25)) + ((e & f) ^ (~e & g)) + sha256_k[i] + w[i];
    const u32 t2 = (ROTR32(a, 2) ^ ROTR32(a, 13) ^ ROTR32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

//@ sha256_block w:0x6a09e667,0xbb67ae85,0x3c6ef372,0xa54ff53a,0x510e527f,0x9b05688c,0x1f83d9ab,0x5be0cd19 b:0x61,0x62,0x63,0x80,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0x18
//@ sha256_block w:1,2,3,4,5,6,7,8 b:0xFF,0xEE,0xDD,0xCC,0xBB,0xAA,0x99,0x88,0x77,0x66,0x55,0x44,0x33,0x22,0x11,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48
void sha256_block(u32 *state, const u8 *block) { sha256_compress(state, block); }

/* The digest of a message shorter than 56 bytes: padded into one block. */
//@ sha256_short z:32 s:abc
//@ sha256_short z:32 s:
//@ sha256_short z:32 s:abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq
void sha256_short(u8 *digest, const char *message) {
  static const u32 initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  u32 state[8];
  u8 block[64];
  u32 n = 0;
  while (message[n] && n < 55) ++n;
  memcpy(state, initial, sizeof state);
  memset(block, 0, sizeof block);
  memcpy(block, message, n);
  block[n] = 0x80;
  block[62] = (u8)((n * 8) >> 8);
  block[63] = (u8)(n * 8);
  sha256_compress(state, block);
  for (u32 i = 0; i < 8; ++i) {
    digest[4 * i] = (u8)(state[i] >> 24);
    digest[4 * i + 1] = (u8)(state[i] >> 16);
    digest[4 * i + 2] = (u8)(state[i] >> 8);
    digest[4 * i + 3] = (u8)state[i];
  }
}

#define QUARTER(a, b, c, d) \
  a += b;                   \
  d ^= a;                   \
  d = ROTL32(d, 16);        \
  c += d;                   \
  b ^= c;                   \
  b = ROTL32(b, 12);        \
  a += b;                   \
  d ^= a;                   \
  d = ROTL32(d, 8);         \
  c += d;                   \
  b ^= c;                   \
  b = ROTL32(b, 7)

/* Sixteen words live at once through twenty rounds. */
//@ chacha20_block z:64 w:0x61707865,0x3320646e,0x79622d32,0x6b206574,0x03020100,0x07060504,0x0b0a0908,0x0f0e0d0c,0x13121110,0x17161514,0x1b1a1918,0x1f1e1d1c,1,0x09000000,0x4a000000,0
void chacha20_block(u32 *out, const u32 *in) {
  u32 x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3], x4 = in[4], x5 = in[5], x6 = in[6], x7 = in[7];
  u32 x8 = in[8], x9 = in[9], x10 = in[10], x11 = in[11], x12 = in[12], x13 = in[13], x14 = in[14], x15 = in[15];
  for (int i = 0; i < 10; ++i) {
    QUARTER(x0, x4, x8, x12);
    QUARTER(x1, x5, x9, x13);
    QUARTER(x2, x6, x10, x14);
    QUARTER(x3, x7, x11, x15);
    QUARTER(x0, x5, x10, x15);
    QUARTER(x1, x6, x11, x12);
    QUARTER(x2, x7, x8, x13);
    QUARTER(x3, x4, x9, x14);
  }
  out[0] = x0 + in[0];
  out[1] = x1 + in[1];
  out[2] = x2 + in[2];
  out[3] = x3 + in[3];
  out[4] = x4 + in[4];
  out[5] = x5 + in[5];
  out[6] = x6 + in[6];
  out[7] = x7 + in[7];
  out[8] = x8 + in[8];
  out[9] = x9 + in[9];
  out[10] = x10 + in[10];
  out[11] = x11 + in[11];
  out[12] = x12 + in[12];
  out[13] = x13 + in[13];
  out[14] = x14 + in[14];
  out[15] = x15 + in[15];
}

/* Bignums: little-endian arrays of 32-bit limbs. */
//@ big_add z:16 w:0xFFFFFFFF,0xFFFFFFFF,0x7FFFFFFF,0 w:1,0,0x80000001,5 4
//@ big_add z:16 w:0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF w:0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF 4
u32 big_add(u32 *r, const u32 *a, const u32 *b, u32 n) {
  u32 carry = 0;
  for (u32 i = 0; i < n; ++i) {
    const u64 s = (u64)a[i] + b[i] + carry;
    r[i] = (u32)s;
    carry = (u32)(s >> 32);
  }
  return carry;
}

//@ big_sub z:16 w:0,0,0,1 w:1,0,0,0 4
//@ big_sub z:16 w:5,6,7,8 w:6,6,7,9 4
u32 big_sub(u32 *r, const u32 *a, const u32 *b, u32 n) {
  u32 borrow = 0;
  for (u32 i = 0; i < n; ++i) {
    const u64 d = (u64)a[i] - b[i] - borrow;
    r[i] = (u32)d;
    borrow = (u32)(d >> 32) & 1;
  }
  return borrow;
}

//@ big_mul z:32 w:0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF 4 w:0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF 4
//@ big_mul z:32 w:0x12345678,0x9ABCDEF0,0x0FEDCBA9 3 w:0x87654321,0x11111111 2
void big_mul(u32 *r, const u32 *a, u32 na, const u32 *b, u32 nb) {
  for (u32 i = 0; i < na + nb; ++i) r[i] = 0;
  for (u32 i = 0; i < na; ++i) {
    u32 carry = 0;
    for (u32 j = 0; j < nb; ++j) {
      const u64 t = (u64)a[i] * b[j] + r[i + j] + carry;
      r[i + j] = (u32)t;
      carry = (u32)(t >> 32);
    }
    r[i + nb] = carry;
  }
}

/* Divides in place by a small divisor, high limb first; returns the remainder. */
NOINLINE u32 big_divide_small(u32 *a, u32 n, u32 d) {
  u64 rem = 0;
  for (u32 i = n; i-- > 0;) {
    const u64 cur = rem << 32 | a[i];
    a[i] = (u32)(cur / d);
    rem = cur % d;
  }
  return (u32)rem;
}

/* The decimal digits of a bignum, most significant first. */
//@ big_to_decimal z:48 w:0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF 4
//@ big_to_decimal z:48 w:0,0,0,0 4
//@ big_to_decimal z:48 w:1234567890,0,0 3
u32 big_to_decimal(char *out, u32 *a, u32 n) {
  char digits[48];
  u32 count = 0;
  for (;;) {
    u32 chunk = big_divide_small(a, n, 1000000000);
    u32 nonzero = 0;
    for (u32 i = 0; i < n; ++i) nonzero |= a[i];
    for (int k = 0; k < 9 && (nonzero || chunk || count == 0); ++k) {
      digits[count++] = (char)('0' + chunk % 10);
      chunk /= 10;
    }
    if (!nonzero) break;
  }
  for (u32 i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  out[count] = 0;
  return count;
}

/* 128-bit sums and differences held as two doublewords, high first. */
//@ add_sub_128 z:32 q:0x7FFFFFFFFFFFFFFF,0xFFFFFFFFFFFFFFFF q:0,1
//@ add_sub_128 z:32 q:1,0 q:0,1
//@ add_sub_128 z:32 q:0x8000000000000000,0x8000000000000000 q:0x8000000000000000,0x8000000000000001
void add_sub_128(u64 *out, const u64 *a, const u64 *b) {
  const u64 low = a[1] + b[1];
  out[1] = low;
  out[0] = a[0] + b[0] + (low < a[1]);
  out[3] = a[1] - b[1];
  out[2] = a[0] - b[0] - (a[1] < b[1]);
}

/* The full 128-bit product of two doublewords from 32-bit halves. */
//@ mul_64x64 z:16 ll:0xFFFFFFFFFFFFFFFF ll:0xFFFFFFFFFFFFFFFF
//@ mul_64x64 z:16 ll:0x123456789ABCDEF0 ll:0x0FEDCBA987654321
void mul_64x64(u64 *out, u64 a, u64 b) {
  const u64 a0 = (u32)a, a1 = a >> 32, b0 = (u32)b, b1 = b >> 32;
  const u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const u64 middle = (p00 >> 32) + (u32)p01 + (u32)p10;
  out[1] = (middle << 32) | (u32)p00;
  out[0] = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

/* Formatting into buffers. */
NOINLINE u32 put_unsigned(char *out, u32 v) {
  char tmp[10];
  u32 n = 0;
  do {
    tmp[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  for (u32 i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

NOINLINE u32 put_signed(char *out, i32 v) {
  if (v >= 0) return put_unsigned(out, (u32)v);
  out[0] = '-';
  return 1 + put_unsigned(out + 1, -(u32)v);
}

NOINLINE u32 put_hex(char *out, u32 v, u32 width, i32 upper) {
  const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  u32 n = 8;
  while (n > 1 && (v >> (4 * (n - 1))) == 0) --n;
  if (n < width) n = width;
  for (u32 i = 0; i < n; ++i) out[i] = digits[(v >> (4 * (n - 1 - i))) & 15];
  return n;
}

NOINLINE u32 put_u64(char *out, u64 v) {
  char tmp[20];
  u32 n = 0;
  do {
    tmp[n++] = (char)('0' + (u32)(v % 10));
    v /= 10;
  } while (v);
  for (u32 i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

//@ format_numbers z:64 0 -1 0xDEADBEEF 4
//@ format_numbers z:64 0x80000000 2147483647 0 1
//@ format_numbers z:64 1234567 -987654 0xAB 8
u32 format_numbers(char *out, i32 a, i32 b, u32 c, u32 width) {
  u32 n = put_signed(out, a);
  out[n++] = ',';
  n += put_signed(out + n, b);
  out[n++] = ',';
  n += put_unsigned(out + n, c);
  out[n++] = ',';
  n += put_hex(out + n, c, width, 0);
  out[n++] = '/';
  n += put_hex(out + n, (u32)a, width, 1);
  out[n] = 0;
  return n;
}

//@ format_u64 z:24 ll:0xFFFFFFFFFFFFFFFF
//@ format_u64 z:24 ll:0
//@ format_u64 z:24 ll:10000000000000000000
u32 format_u64(char *out, u64 v) {
  const u32 n = put_u64(out, v);
  out[n] = 0;
  return n;
}

/* A fixed-point value with DECIMALS digits after the point. */
//@ format_fixed z:24 -12345 2
//@ format_fixed z:24 5 3
//@ format_fixed z:24 0x80000000 4
u32 format_fixed(char *out, i32 value, u32 decimals) {
  u32 magnitude = value < 0 ? -(u32)value : (u32)value;
  u32 scale = 1;
  for (u32 i = 0; i < decimals; ++i) scale *= 10;
  u32 n = 0;
  if (value < 0) out[n++] = '-';
  n += put_unsigned(out + n, magnitude / scale);
  if (decimals) {
    u32 fraction = magnitude % scale;
    out[n++] = '.';
    for (u32 i = decimals; i-- > 0;) {
      out[n + i] = (char)('0' + fraction % 10);
      fraction /= 10;
    }
    n += decimals;
  }
  out[n] = 0;
  return n;
}

/* A small printf: %d %u %x %X %c %s and %%; %s takes the next string of
   STRINGS, whose strings end with zero bytes. */
//@ format_record z:96 s:id=%d_u=%u_x=%x_X=%X_c=%c_s=%s_%%! w:-42,4000000000,0xbeef,0xBEEF,0x41 s:first
//@ format_record z:96 s:%s%d%q w:0x80000000 s:
u32 format_record(char *out, const char *format, const u32 *args, const char *strings) {
  u32 n = 0;
  for (const char *f = format; *f; ++f) {
    if (*f != '%') {
      out[n++] = *f;
      continue;
    }
    switch (*++f) {
      case 'd': n += put_signed(out + n, (i32)*args++); break;
      case 'u': n += put_unsigned(out + n, *args++); break;
      case 'x': n += put_hex(out + n, *args++, 1, 0); break;
      case 'X': n += put_hex(out + n, *args++, 1, 1); break;
      case 'c': out[n++] = (char)*args++; break;
      case 's':
        while (*strings) out[n++] = *strings++;
        ++strings;
        break;
      case '%': out[n++] = '%'; break;
      default: return n;
    }
  }
  out[n] = 0;
  return n;
}

/* 64-bit arithmetic in loops. */
//@ lcg_mix 100 ll:0x853C49E6748FEA9B
//@ lcg_mix 7 ll:0
u64 lcg_mix(u32 steps, u64 seed) {
  u64 x = seed, acc = 0;
  for (u32 i = 0; i < steps; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    u64 y = x;
    y ^= y >> 33;
    y ^= y << 21;
    y ^= y >> 7;
    acc += y ^ (acc >> 3);
  }
  return acc;
}

/* Modular exponentiation, each product reduced through the 64-bit remainder. */
//@ power_mod 2 1000000 1000000007
//@ power_mod 0xFFFFFFFE 0xFFFFFFFF 0xFFFFFFFB
//@ power_mod 7 0 13
u32 power_mod(u32 base, u32 exponent, u32 modulus) {
  u64 result = 1 % modulus, b = base % modulus;
  while (exponent) {
    if (exponent & 1) result = result * b % modulus;
    b = b * b % modulus;
    exponent >>= 1;
  }
  return (u32)result;
}

/* Signed 64-bit quotients and remainders, with the division helpers. */
//@ divide_series ll:-9000000000000000000 -7 12
//@ divide_series ll:123456789012345 1000 5
//@ divide_series ll:0x7FFFFFFFFFFFFFFF 3 40
i64 divide_series(i64 start, i32 divisor, u32 steps) {
  i64 v = start, acc = 0;
  for (u32 i = 0; i < steps && v != 0; ++i) {
    acc += v % divisor;
    v /= divisor;
    acc ^= v;
  }
  return acc;
}

//@ average_wide q:0x7FFFFFFFFFFFFFFF,0x7FFFFFFFFFFFFFFF,-5,3 4
//@ average_wide q:-100,-201,-302 3
i64 average_wide(const i64 *values, u32 n) {
  i64 sum = 0, adjust = 0;
  for (u32 i = 0; i < n; ++i) {
    sum += values[i] / (i64)n;
    adjust += values[i] % (i64)n;
  }
  return sum + adjust / (i64)n;
}

/* The integer square root of a doubleword, a bit at a time. */
//@ isqrt64 ll:0xFFFFFFFFFFFFFFFF
//@ isqrt64 ll:1000000000000
//@ isqrt64 ll:2
u32 isqrt64(u64 n) {
  u64 root = 0, bit = 1ull << 62;
  while (bit > n) bit >>= 2;
  while (bit) {
    if (n >= root + bit) {
      n -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  return (u32)root;
}
