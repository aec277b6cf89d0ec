/* Algorithms as programs write them: matrix products and determinants in
   float and double, a recursive quicksort with comparators passed by
   pointer, an open-addressing hash table, a linked list of structs, a
   tokenizer, fixed-point filters that saturate by hand, state machines, a
   bytecode interpreter, and values kept live across calls. */
#include "corpus.h"

//@ matrix_multiply_float z:64 ff:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16 ff:0.5,-1,0.25,2,1.5,3,-0.75,0.125,2,2,2,2,-1,0,1,0
//@ matrix_multiply_float z:64 ff:0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1.1,1.2,1.3,1.4,1.5,1.6,1.7 ff:1,0,0,0,0,1,0,0,0,0,1,0,0.5,0.25,0.125,1
void matrix_multiply_float(float *r, const float *a, const float *b) {
  for (u32 i = 0; i < 4; ++i) {
    for (u32 j = 0; j < 4; ++j) {
      float sum = 0;
      for (u32 k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = sum;
    }
  }
}

//@ matrix_multiply_double z:72 fd:1,2,3,4,5,6,7,8,9 fd:9,8,7,6,5,4,3,2,1 3
//@ matrix_multiply_double z:72 fd:0.5,0.25,-1,1e10,3,-2,0.125,7,1 fd:4,-0.5,2,1,1,1,-8,0.75,0.5 3
void matrix_multiply_double(double *r, const double *a, const double *b, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    for (u32 j = 0; j < n; ++j) {
      double sum = 0;
      for (u32 k = 0; k < n; ++k) sum += a[i * n + k] * b[k * n + j];
      r[i * n + j] = sum;
    }
  }
}

//@ determinant3 fd:2,-3,1,2,0,-1,1,4,5
//@ determinant3 fd:1,2,3,4,5,6,7,8,10
//@ determinant3 fd:1e100,1,1,1,1e-100,1,1,1,1
double determinant3(const double *m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

//@ determinant3_float ff:2,-3,1,2,0,-1,1,4,5
//@ determinant3_float ff:0.5,0.25,0.125,1,2,4,3,9,27
float determinant3_float(const float *m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

/* A dot product of floats, accumulated with fused multiply-adds where gcc
   fuses. The second row's product lies half a unit above a float and the
   addend a little further, so one rounding goes up and two go down. */
//@differs O2,O3,Os dot_float: fmadds translates to the double fused multiply-add rounded to float, which rounds twice where the guest rounds once; the second row's inputs round differently
//@ dot_float ff:1.5,-2,0.25,8 ff:4,0.5,-16,0.125 4
//@ dot_float ff:1,1.000244140625 ff:8.673617379884035e-19,1.000244140625 2
float dot_float(const float *a, const float *b, u32 n) {
  float sum = 0;
  for (u32 i = 0; i < n; ++i) sum = a[i] * b[i] + sum;
  return sum;
}

/* Points through a 4x4 transform with the perspective divide. */
//@ transform_points z:48 ff:1,0,0,0,0,1,0,0,0,0,1,0.5,3,-2,1,1 ff:1,2,3,-4,0.5,8,0,0,0,10,-10,2 4
void transform_points(float *out, const float *m, const float *points, u32 count) {
  for (u32 p = 0; p < count; ++p) {
    const float x = points[3 * p], y = points[3 * p + 1], z = points[3 * p + 2];
    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    out[3 * p] = (x * m[0] + y * m[4] + z * m[8] + m[12]) / w;
    out[3 * p + 1] = (x * m[1] + y * m[5] + z * m[9] + m[13]) / w;
    out[3 * p + 2] = (x * m[2] + y * m[6] + z * m[10] + m[14]) / w;
  }
}

/* A recursive quicksort over elements of any size. */
typedef i32 (*order_fn)(const void *, const void *);

NOINLINE void swap_elements(u8 *a, u8 *b, u32 size) {
  for (u32 i = 0; i < size; ++i) {
    const u8 t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

NOINLINE void quick_sort(u8 *base, u32 count, u32 size, order_fn order) {
  while (count > 1) {
    swap_elements(base + (count / 2) * size, base + (count - 1) * size, size);
    u8 *pivot = base + (count - 1) * size;
    u32 store = 0;
    for (u32 i = 0; i + 1 < count; ++i) {
      if (order(base + i * size, pivot) < 0) swap_elements(base + i * size, base + store++ * size, size);
    }
    swap_elements(base + store * size, pivot, size);
    if (store < count - store - 1) {
      quick_sort(base, store, size, order);
      base += (store + 1) * size;
      count -= store + 1;
    } else {
      quick_sort(base + (store + 1) * size, count - store - 1, size, order);
      count = store;
    }
  }
}

NOINLINE i32 words_up(const void *a, const void *b) {
  const i32 x = *(const i32 *)a, y = *(const i32 *)b;
  return (x > y) - (x < y);
}

NOINLINE i32 words_down(const void *a, const void *b) { return words_up(b, a); }

struct record {
  i32 key;
  u16 tag;
  u8 flags;
  u8 spare;
};

NOINLINE i32 records_by_tag_then_key(const void *a, const void *b) {
  const struct record *x = a, *y = b;
  if (x->tag != y->tag) return x->tag < y->tag ? -1 : 1;
  return (x->key > y->key) - (x->key < y->key);
}

//@ sort_words w:5,3,9,1,-7,0,12,8,8,2,0x80000000,0x7FFFFFFF,-1,4,4,4,100,-100 18 0
//@ sort_words w:5,3,9,1,-7,0,12,8,8,2,0x80000000,0x7FFFFFFF,-1,4,4,4,100,-100 18 1
//@ sort_words w:1 1 0
void sort_words(i32 *values, u32 count, u32 descending) {
  quick_sort((u8 *)values, count, sizeof *values, descending ? words_down : words_up);
}

//@ sort_records w:5,0x00030100,-2,0x00010200,9,0x00030300,0,0x00010400,-2,0x00020500,7,0x00010600 6
u32 sort_records(struct record *records, u32 count) {
  quick_sort((u8 *)records, count, sizeof *records, records_by_tag_then_key);
  u32 check = 0;
  for (u32 i = 0; i < count; ++i) check = check * 31 + records[i].flags;
  return check;
}

/* An open-addressing hash table with linear probing; key 0 marks a free slot. */
#define HASH_SLOTS 32

struct slot {
  u32 key;
  i32 value;
};

NOINLINE u32 slot_of(u32 key) { return (key * 2654435761u) >> 27; }

NOINLINE i32 table_insert(struct slot *table, u32 key, i32 value) {
  u32 at = slot_of(key);
  for (u32 probes = 0; probes < HASH_SLOTS; ++probes, at = (at + 1) & (HASH_SLOTS - 1)) {
    if (table[at].key == key) {
      table[at].value += value;
      return 0;
    }
    if (table[at].key == 0) {
      table[at].key = key;
      table[at].value = value;
      return 1;
    }
  }
  return -1;
}

NOINLINE const struct slot *table_find(const struct slot *table, u32 key) {
  u32 at = slot_of(key);
  for (u32 probes = 0; probes < HASH_SLOTS; ++probes, at = (at + 1) & (HASH_SLOTS - 1)) {
    if (table[at].key == key) return &table[at];
    if (table[at].key == 0) return 0;
  }
  return 0;
}

/* Inserts the keys with their positions as values, then looks up every key
   and its successor; returns new keys, found lookups and their sum. */
//@ hash_table_run z:256 w:1,2,3,32,64,96,1,0xFFFFFFFF,0x80000000,7,7,7,1000,1001,33 15
//@ hash_table_run z:256 w:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34 34
i32 hash_table_run(struct slot *table, const u32 *keys, u32 count) {
  i32 added = 0, found = 0, sum = 0;
  for (u32 i = 0; i < count; ++i) {
    const i32 inserted = table_insert(table, keys[i], (i32)i + 1);
    added += inserted > 0;
    if (inserted < 0) sum -= 1000;
  }
  for (u32 i = 0; i < count; ++i) {
    for (u32 k = keys[i]; k <= keys[i] + 1 && k != 0; ++k) {
      const struct slot *slot = table_find(table, k);
      if (slot) {
        ++found;
        sum += slot->value;
      }
    }
  }
  return added << 20 | found << 10 | (sum & 0x3FF);
}

/* A linked list of structs in a pool: built, reversed, filtered and walked. */
struct node {
  struct node *next;
  u8 kind;
  i16 weight;
  u32 id;
  u64 total;
};

NOINLINE struct node *build_list(struct node *pool, const i32 *weights, u32 count) {
  struct node *head = 0;
  for (u32 i = count; i-- > 0;) {
    struct node *n = &pool[i];
    n->next = head;
    n->kind = (u8)(weights[i] & 3);
    n->weight = (i16)weights[i];
    n->id = i * 0x01010101u;
    n->total = (u64)(u32)weights[i] << 24;
    head = n;
  }
  return head;
}

NOINLINE struct node *reverse_list(struct node *head) {
  struct node *previous = 0;
  while (head) {
    struct node *next = head->next;
    head->next = previous;
    previous = head;
    head = next;
  }
  return previous;
}

//@ list_walk z:320 w:5,-3,8,0,12,-32768,32767,7,6,-1,2,100 12
//@ list_walk z:320 w:4 1
i64 list_walk(struct node *pool, const i32 *weights, u32 count) {
  struct node *head = reverse_list(build_list(pool, weights, count));
  struct node **link = &head;
  while (*link) {
    if ((*link)->kind == 0) {
      *link = (*link)->next;
    } else {
      link = &(*link)->next;
    }
  }
  i64 acc = 0;
  u64 running = 0;
  for (struct node *n = head; n; n = n->next) {
    running += n->total;
    n->total = running;
    acc = acc * 3 + n->weight * (i64)n->kind + (n->id >> 8);
  }
  return acc ^ (i64)running;
}

/* Splits TEXT at any of the DELIMITERS into (offset, length) pairs. */
//@ tokenize z:64 s:,,alpha,beta;;gamma,delta;,epsilon s:,;
//@ tokenize z:64 s:nothing_to_split s:,
//@ tokenize z:64 s:;;; s:;
u32 tokenize(u32 *spans, const char *text, const char *delimiters) {
  u32 count = 0;
  u32 i = 0;
  for (;;) {
    while (text[i]) {
      const char *d = delimiters;
      while (*d && *d != text[i]) ++d;
      if (!*d) break;
      ++i;
    }
    if (!text[i]) break;
    const u32 start = i;
    for (; text[i]; ++i) {
      const char *d = delimiters;
      while (*d && *d != text[i]) ++d;
      if (*d) break;
    }
    spans[2 * count] = start;
    spans[2 * count + 1] = i - start;
    ++count;
  }
  return count;
}

/* Sums the signed decimal and 0x hex numbers in a text. */
//@ sum_numbers s:a=12,b=-7;c=0x1F_d=+40_e=-0x10_9999999
//@ sum_numbers s:no_numbers_here
//@ sum_numbers s:-2147483648+2147483647
i32 sum_numbers(const char *text) {
  u32 total = 0;
  const char *p = text;
  while (*p) {
    u32 negative = 0;
    if ((*p == '-' || *p == '+') && p[1] >= '0' && p[1] <= '9') negative = *p++ == '-';
    if (*p < '0' || *p > '9') {
      ++p;
      continue;
    }
    u32 value = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      for (p += 2;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
          value = value * 16 + (u32)(c - '0');
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
          value = value * 16 + (u32)((c | 0x20) - 'a' + 10);
        } else {
          break;
        }
      }
    } else {
      while (*p >= '0' && *p <= '9') value = value * 10 + (u32)(*p++ - '0');
    }
    total += negative ? -value : value;
  }
  return (i32)total;
}

/* Fixed-point signal processing with saturation by hand. */
NOINLINE i16 saturate16(i64 v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return (i16)v;
}

/* A Q15 FIR filter with rounding; OUT gets N - TAPS + 1 samples. */
//@ fir_q15 z:32 h:1000,-2000,32767,-32768,0,100,200,300,32767,32767,32767,32767 12 h:16384,16384,-8192,32767 4
//@ fir_q15 z:32 h:32767,32767,32767,32767,32767,32767 6 h:32767,32767,32767 3
void fir_q15(i16 *out, const i16 *in, u32 n, const i16 *coefficients, u32 taps) {
  for (u32 i = 0; i + taps <= n; ++i) {
    i64 acc = 1 << 14;
    for (u32 k = 0; k < taps; ++k) acc += (i32)in[i + k] * coefficients[k];
    out[i] = saturate16(acc >> 15);
  }
}

/* Two channels mixed with a Q8 gain each, then a soft knee above 24576. */
//@ mix_channels z:16 h:30000,-30000,100,-1,16000,0,-32768,32767 h:30000,-30000,-100,1,16000,5,-32768,-32768 8 384 200
void mix_channels(i16 *out, const i16 *a, const i16 *b, u32 n, i32 gain_a, i32 gain_b) {
  for (u32 i = 0; i < n; ++i) {
    i32 v = (a[i] * gain_a + b[i] * gain_b + 128) >> 8;
    const i32 magnitude = v < 0 ? -v : v;
    if (magnitude > 24576) {
      const i32 over = (magnitude - 24576) >> 2;
      v = v < 0 ? -(24576 + over) : 24576 + over;
    }
    out[i] = saturate16(v);
  }
}

/* A one-pole low-pass in Q16 with a running peak, over 32-bit samples. */
//@ low_pass z:32 w:0,65536,131072,-65536,0x7FFFFFFF,0x80000000,12345,-12345 8 16384
u32 low_pass(i32 *out, const i32 *in, u32 n, i32 alpha_q16) {
  i64 state = 0;
  u32 peak = 0;
  for (u32 i = 0; i < n; ++i) {
    state += ((i64)in[i] - state) * alpha_q16 >> 16;
    out[i] = (i32)state;
    const u32 magnitude = state < 0 ? (u32)-state : (u32)state;
    if (magnitude > peak) peak = magnitude;
  }
  return peak;
}

/* A number lexer: counts the integers, decimals and exponent forms of TEXT
   and writes each number's kind (1, 2, 3) to KINDS. */
enum lex_state { LEX_START, LEX_SIGN, LEX_INT, LEX_DOT, LEX_FRACTION, LEX_E, LEX_E_SIGN, LEX_EXPONENT, LEX_SKIP };

//@differs O1 char_class: gcc -O1 compares a masked copy of the index (rlwinm r9,r3,0,0xff; cmplwi r9,58) and folds the same mask into the scaling of r3; neither detector takes that compare as the bound, so the table is read on into the next table's entries, whose targets lie in other functions
//@ char_class 43
//@ char_class 46
//@ char_class 69
//@ char_class 0
//@ char_class 120
NOINLINE u32 char_class(char c) {
  if (c >= '0' && c <= '9') return 0;
  if (c == '+' || c == '-') return 1;
  if (c == '.') return 2;
  if (c == 'e' || c == 'E') return 3;
  if (c == ',' || c == 0) return 4;
  return 5;
}

//@differs O1 lex_numbers: it calls char_class (see there)
//@ lex_numbers z:16 s:12,-3.5,1e9,+.5,2.5E-3,abc,7.,-,1e,0
//@ lex_numbers z:16 s:
u32 lex_numbers(u8 *kinds, const char *text) {
  enum lex_state state = LEX_START;
  u32 count = 0;
  for (const char *p = text;; ++p) {
    const u32 c = char_class(*p);
    if (c == 4) {
      u8 kind = 0;
      if (state == LEX_INT) kind = 1;
      if (state == LEX_FRACTION) kind = 2;
      if (state == LEX_EXPONENT) kind = 3;
      if (kind) kinds[count++] = kind;
      if (!*p) break;
      state = LEX_START;
      continue;
    }
    switch (state) {
      case LEX_START: state = c == 0 ? LEX_INT : c == 1 ? LEX_SIGN : c == 2 ? LEX_DOT : LEX_SKIP; break;
      case LEX_SIGN: state = c == 0 ? LEX_INT : c == 2 ? LEX_DOT : LEX_SKIP; break;
      case LEX_INT: state = c == 0 ? LEX_INT : c == 2 ? LEX_FRACTION : c == 3 ? LEX_E : LEX_SKIP; break;
      case LEX_DOT: state = c == 0 ? LEX_FRACTION : LEX_SKIP; break;
      case LEX_FRACTION: state = c == 0 ? LEX_FRACTION : c == 3 ? LEX_E : LEX_SKIP; break;
      case LEX_E: state = c == 0 ? LEX_EXPONENT : c == 1 ? LEX_E_SIGN : LEX_SKIP; break;
      case LEX_E_SIGN: state = c == 0 ? LEX_EXPONENT : LEX_SKIP; break;
      case LEX_EXPONENT: state = c == 0 ? LEX_EXPONENT : LEX_SKIP; break;
      case LEX_SKIP: break;
    }
  }
  return count;
}

/* The same kind of machine from a table of transitions: a run-length
   coder's states over bytes. */
//@ run_lengths z:32 b:1,1,1,2,3,3,0,0,0,0,0,9,9,9,9,9,9,9,9,9 20
u32 run_lengths(u8 *out, const u8 *in, u32 n) {
  static const u8 next[3][2] = {{1, 1}, {2, 1}, {2, 1}}; /* [state][same as before] */
  u32 state = 0, length = 0, written = 0;
  u8 previous = 0;
  for (u32 i = 0; i < n; ++i) {
    const u32 same = i > 0 && in[i] == previous;
    const u32 was = state;
    state = next[state][same];
    if (was != 0 && !same) {
      out[written++] = previous;
      out[written++] = (u8)length;
    }
    length = same ? length + 1 : 1;
    previous = in[i];
  }
  if (state != 0) {
    out[written++] = previous;
    out[written++] = (u8)length;
  }
  return written;
}

/* A stack machine with two registers: push, arithmetic, duplicate, swap,
   loads and stores, a conditional jump back and halt. */
enum opcode { OP_PUSH, OP_ADD, OP_SUB, OP_MUL, OP_DUP, OP_SWAP, OP_JNZ, OP_DROP, OP_SHL, OP_HALT, OP_LOAD, OP_STORE };

//@ run_program b:0,1,11,0,0,6,11,1,10,0,10,1,3,11,0,10,1,0,255,1,4,11,1,6,8,10,0,9 28 z:64
//@ run_program b:0,7,0,5,8,0,3,5,2,0,2,7,9 13 z:64
//@ run_program b:0,2,12 3 z:64
i32 run_program(const u8 *code, u32 length, i32 *stack) {
  i32 registers[2] = {0, 0};
  u32 pc = 0, sp = 0, steps = 0;
  while (pc < length && steps++ < 1000) {
    const u8 op = code[pc++];
    switch (op) {
      case OP_PUSH: stack[sp++] = (i8)code[pc++]; break;
      case OP_ADD: --sp; stack[sp - 1] += stack[sp]; break;
      case OP_SUB: --sp; stack[sp - 1] -= stack[sp]; break;
      case OP_MUL: --sp; stack[sp - 1] *= stack[sp]; break;
      case OP_DUP: stack[sp] = stack[sp - 1]; ++sp; break;
      case OP_SWAP: {
        const i32 t = stack[sp - 1];
        stack[sp - 1] = stack[sp - 2];
        stack[sp - 2] = t;
        break;
      }
      case OP_JNZ: {
        const u8 target = code[pc++];
        if (stack[--sp] != 0) pc = target;
        break;
      }
      case OP_DROP: --sp; break;
      case OP_SHL: --sp; stack[sp - 1] <<= stack[sp] & 31; break;
      case OP_HALT: return sp ? stack[sp - 1] : -1;
      case OP_LOAD: stack[sp++] = registers[code[pc++] & 1]; break;
      case OP_STORE: registers[code[pc++] & 1] = stack[--sp]; break;
      default: return -2;
    }
    if (sp > 15) return -3;
  }
  return -4;
}

/* Many values live across calls: every callee-saved register in use. */
NOINLINE u32 perturb(u32 v) { return v * 2654435761u ^ (v >> 13); }
NOINLINE double perturb_double(double v) { return v * 0.75 + 1.0; }

//@ pressure_across_calls w:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20 fd:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20
u32 pressure_across_calls(const u32 *w, const double *d) {
  u32 a0 = w[0], a1 = w[1], a2 = w[2], a3 = w[3], a4 = w[4], a5 = w[5], a6 = w[6], a7 = w[7], a8 = w[8], a9 = w[9];
  u32 b0 = w[10], b1 = w[11], b2 = w[12], b3 = w[13], b4 = w[14], b5 = w[15], b6 = w[16], b7 = w[17], b8 = w[18];
  double f0 = d[0], f1 = d[1], f2 = d[2], f3 = d[3], f4 = d[4], f5 = d[5], f6 = d[6], f7 = d[7], f8 = d[8];
  double g0 = d[9], g1 = d[10], g2 = d[11], g3 = d[12], g4 = d[13], g5 = d[14], g6 = d[15], g7 = d[16], g8 = d[17];
  for (u32 round = 0; round < 3; ++round) {
    const u32 p = perturb(a0 ^ b8);
    const double q = perturb_double(f0 + g8);
    a0 += p; a1 ^= a0; a2 += a1; a3 ^= a2; a4 += a3; a5 ^= a4; a6 += a5; a7 ^= a6; a8 += a7; a9 ^= a8;
    b0 += a9; b1 ^= b0; b2 += b1; b3 ^= b2; b4 += b3; b5 ^= b4; b6 += b5; b7 ^= b6; b8 += b7;
    f0 += q; f1 -= f0; f2 += f1; f3 -= f2; f4 += f3; f5 -= f4; f6 += f5; f7 -= f6; f8 += f7;
    g0 -= f8; g1 += g0; g2 -= g1; g3 += g2; g4 -= g3; g5 += g4; g6 -= g5; g7 += g6; g8 -= g7;
  }
  const double fsum = f0 + f1 + f2 + f3 + f4 + f5 + f6 + f7 + f8 + g0 + g1 + g2 + g3 + g4 + g5 + g6 + g7 + g8;
  return a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + b0 + b1 + b2 + b3 + b4 + b5 + b6 + b7 + b8 + (u32)(i32)fsum;
}
