/* The kernels of the speed benchmark, built from this one file for the
   guest by powerpc-linux-gnu-gcc (then recompiled, and run under qemu-ppc)
   and for the host by the compiler of generated code. Freestanding: no C
   library; every buffer lies in the work area that the caller passes.
   Every kernel returns a checksum that does not depend on the byte order of
   the machine, so all builds must agree on it.

   bench_run(kernel, reps, work) runs kernel number `kernel` (in the order of
   the benchmark's kernel table) `reps` times over `work`, which holds
   BENCH_WORK_SIZE bytes aligned to 64. */
#include "kernels.h"

typedef unsigned char u8;
typedef unsigned int u32;
typedef int i32;
typedef unsigned long long u64;

#define NOINLINE __attribute__((noinline))

/* A small linear congruential generator: the inputs of every kernel. */
static u32 next_random(u32 *state) {
  *state = *state * 1664525u + 1013904223u;
  return *state;
}

/* CRC-32 (the reflected 0xEDB88320 polynomial) of a 256 KB buffer, four
   bytes a step through four tables of 256 words ("slicing by four"); the
   bytes are combined one by one, so the result does not depend on the byte
   order of the machine. */
#define CRC_BYTES (256 * 1024)

static NOINLINE u32 crc32(const u32 *table, const u8 *data, u32 size, u32 crc) {
  crc = ~crc;
  for (u32 i = 0; i + 4 <= size; i += 4) {
    crc ^= (u32)data[i] | (u32)data[i + 1] << 8 | (u32)data[i + 2] << 16 | (u32)data[i + 3] << 24;
    crc = table[768 + (crc & 0xFF)] ^ table[512 + ((crc >> 8) & 0xFF)] ^ table[256 + ((crc >> 16) & 0xFF)] ^
          table[crc >> 24];
  }
  return ~crc;
}

static u32 kernel_crc32(u32 reps, u8 *work) {
  u32 *table = (u32 *)work;
  u8 *data = work + 4096;
  for (u32 n = 0; n < 256; ++n) {
    u32 c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  for (u32 n = 0; n < 256; ++n) {
    for (u32 t = 1; t < 4; ++t) {
      const u32 previous = table[256 * (t - 1) + n];
      table[256 * t + n] = table[previous & 0xFF] ^ (previous >> 8);
    }
  }
  u32 state = 1;
  for (u32 i = 0; i < CRC_BYTES; ++i) data[i] = (u8)(next_random(&state) >> 24);
  u32 crc = 0;
  for (u32 r = 0; r < reps; ++r) crc = crc32(table, data, CRC_BYTES, crc);
  return crc;
}

/* C = A * B over 96 x 96 matrices of 32-bit integers, wrapping. */
#define MAT_N 96

static NOINLINE void matmul(const i32 *a, const i32 *b, i32 *c) {
  for (u32 i = 0; i < MAT_N; ++i) {
    for (u32 j = 0; j < MAT_N; ++j) {
      i32 sum = 0;
      for (u32 k = 0; k < MAT_N; ++k) sum += a[i * MAT_N + k] * b[k * MAT_N + j];
      c[i * MAT_N + j] = sum;
    }
  }
}

static u32 kernel_matmul(u32 reps, u8 *work) {
  i32 *a = (i32 *)work;
  i32 *b = a + MAT_N * MAT_N;
  i32 *c = b + MAT_N * MAT_N;
  u32 state = 2;
  for (u32 i = 0; i < MAT_N * MAT_N; ++i) {
    a[i] = (i32)(next_random(&state) >> 20) - 2048;
    b[i] = (i32)(next_random(&state) >> 20) - 2048;
  }
  u32 sum = 0;
  for (u32 r = 0; r < reps; ++r) {
    matmul(a, b, c);
    for (u32 i = 0; i < MAT_N * MAT_N; ++i) sum = sum * 31u + (u32)c[i];
    a[r % (MAT_N * MAT_N)] += 1;
  }
  return sum;
}

/* The Mandelbrot set over a 160 x 120 grid in doubles, at most 200 to 203
   iterations a point: the total of the iteration counts. */
static NOINLINE u32 mandelbrot(double x0, double y0, double step, u32 width, u32 height, u32 limit) {
  u32 total = 0;
  for (u32 py = 0; py < height; ++py) {
    const double ci = y0 + step * (double)py;
    for (u32 px = 0; px < width; ++px) {
      const double cr = x0 + step * (double)px;
      double zr = 0.0, zi = 0.0;
      u32 n = 0;
      while (n < limit) {
        const double zr2 = zr * zr, zi2 = zi * zi;
        if (zr2 + zi2 > 4.0) break;
        zi = 2.0 * zr * zi + ci;
        zr = zr2 - zi2 + cr;
        ++n;
      }
      total += n;
    }
  }
  return total;
}

static u32 kernel_mandelbrot(u32 reps, u8 *work) {
  (void)work;
  u32 sum = 0;
  for (u32 r = 0; r < reps; ++r) sum = sum * 7u + mandelbrot(-2.0, -1.2, 2.4 / 120.0, 160, 120, 200 + (r & 3));
  return sum;
}

/* Quicksort (median of three, insertion sort below 16 elements) of 32768
   random words. */
#define SORT_COUNT 32768

static void insertion_sort(u32 *v, i32 count) {
  for (i32 i = 1; i < count; ++i) {
    const u32 x = v[i];
    i32 j = i - 1;
    while (j >= 0 && v[j] > x) {
      v[j + 1] = v[j];
      --j;
    }
    v[j + 1] = x;
  }
}

static NOINLINE void quicksort(u32 *v, i32 count) {
  while (count > 16) {
    const i32 mid = count / 2;
    u32 a = v[0], b = v[mid], c = v[count - 1];
    u32 pivot = a < b ? (b < c ? b : (a < c ? c : a)) : (a < c ? a : (b < c ? c : b));
    i32 i = 0, j = count - 1;
    for (;;) {
      while (v[i] < pivot) ++i;
      while (v[j] > pivot) --j;
      if (i >= j) break;
      const u32 t = v[i];
      v[i] = v[j];
      v[j] = t;
      ++i;
      --j;
    }
    /* Recurse into the smaller part, loop over the larger. */
    if (j + 1 < count - j - 1) {
      quicksort(v, j + 1);
      v += j + 1;
      count -= j + 1;
    } else {
      quicksort(v + j + 1, count - j - 1);
      count = j + 1;
    }
  }
  insertion_sort(v, count);
}

static u32 kernel_sort(u32 reps, u8 *work) {
  u32 *v = (u32 *)work;
  u32 state = 3, sum = 0;
  for (u32 r = 0; r < reps; ++r) {
    for (u32 i = 0; i < SORT_COUNT; ++i) v[i] = next_random(&state);
    quicksort(v, SORT_COUNT);
    for (u32 i = 0; i < SORT_COUNT; i += 64) sum = sum * 31u + v[i];
  }
  return sum;
}

/* The sieve of Eratosthenes up to 2^21: the number of primes. */
#define SIEVE_LIMIT (1u << 21)

static NOINLINE u32 sieve(u8 *composite, u32 limit) {
  for (u32 i = 0; i < limit; ++i) composite[i] = 0;
  u32 count = 0;
  for (u32 i = 2; i < limit; ++i) {
    if (composite[i]) continue;
    ++count;
    for (u32 j = i + i; j < limit; j += i) composite[j] = 1;
  }
  return count;
}

static u32 kernel_sieve(u32 reps, u8 *work) {
  u32 sum = 0;
  for (u32 r = 0; r < reps; ++r) sum = sum * 3u + sieve(work, SIEVE_LIMIT - r);
  return sum;
}

/* A stack machine with eight registers: a switch over its opcodes, which
   the compilers turn into a jump table. The program sums, over i from n
   down to 1, the low bits of i * i mixed with a running value. */
enum {
  OP_HALT,
  OP_PUSH,  /* push the next word */
  OP_LOAD,  /* push register [next word] */
  OP_STORE, /* pop into register [next word] */
  OP_ADD,
  OP_SUB,
  OP_MUL,
  OP_XOR,
  OP_AND,
  OP_SHR,   /* a >> b */
  OP_DUP,
  OP_JNZ,   /* pop; jump to [next word] when not zero */
  OP_JMP,
};

static NOINLINE u32 interpret(const u32 *code, u32 *regs) {
  u32 stack[32];
  u32 sp = 0, pc = 0;
  for (;;) {
    const u32 op = code[pc++];
    switch (op) {
      case OP_HALT:
        return regs[0];
      case OP_PUSH:
        stack[sp++] = code[pc++];
        break;
      case OP_LOAD:
        stack[sp++] = regs[code[pc++] & 7];
        break;
      case OP_STORE:
        regs[code[pc++] & 7] = stack[--sp];
        break;
      case OP_ADD:
        --sp;
        stack[sp - 1] += stack[sp];
        break;
      case OP_SUB:
        --sp;
        stack[sp - 1] -= stack[sp];
        break;
      case OP_MUL:
        --sp;
        stack[sp - 1] *= stack[sp];
        break;
      case OP_XOR:
        --sp;
        stack[sp - 1] ^= stack[sp];
        break;
      case OP_AND:
        --sp;
        stack[sp - 1] &= stack[sp];
        break;
      case OP_SHR:
        --sp;
        stack[sp - 1] >>= stack[sp] & 31;
        break;
      case OP_DUP:
        stack[sp] = stack[sp - 1];
        ++sp;
        break;
      case OP_JNZ:
        pc = stack[--sp] != 0 ? code[pc] : pc + 1;
        break;
      case OP_JMP:
        pc = code[pc];
        break;
      default:
        return 0xFFFFFFFFu;
    }
    sp &= 31;
  }
}

static u32 kernel_interpreter(u32 reps, u8 *work) {
  u32 *code = (u32 *)work;
  u32 *regs = code + 256;
  u32 n = 0;
  /* r0: accumulator, r1: i. */
  static const u32 program[] = {
      OP_PUSH, 0, OP_STORE, 0,                          /* r0 = 0 */
      OP_LOAD, 2, OP_STORE, 1,                          /* r1 = r2 (the count) */
      /* 8: loop */
      OP_LOAD, 1, OP_DUP, OP_MUL, OP_PUSH, 0xFFFF, OP_AND, /* i * i & 0xFFFF */
      OP_LOAD, 0, OP_PUSH, 3, OP_SHR, OP_XOR,            /* ^ (r0 >> 3) */
      OP_LOAD, 0, OP_ADD, OP_STORE, 0,                   /* r0 += that */
      OP_LOAD, 1, OP_PUSH, 1, OP_SUB, OP_DUP, OP_STORE, 1, /* --r1 */
      OP_JNZ, 8, OP_HALT};
  for (u32 i = 0; i < sizeof program / sizeof program[0]; ++i) code[n++] = program[i];
  u32 sum = 0;
  for (u32 r = 0; r < reps; ++r) {
    regs[2] = 100000 + r;
    sum = sum * 5u + interpret(code, regs);
  }
  return sum;
}

/* Copies 512 KB as 64-bit words back and forth between two buffers,
   changing one word a pass. The words move through double-precision
   registers: a 32-bit PowerPC has no 64-bit integer loads, and its copy
   routines move eight bytes at a time with lfd and stfd, which keep every
   bit pattern (the 64-bit console processor does the same with ld and
   std). */
#define COPY_WORDS (64 * 1024)

typedef double __attribute__((may_alias)) word64;

static NOINLINE void copy64(word64 *to, const word64 *from, u32 count) {
  for (u32 i = 0; i < count; ++i) to[i] = from[i];
}

static u32 kernel_copy64(u32 reps, u8 *work) {
  u64 *a = (u64 *)work;
  u64 *b = a + COPY_WORDS;
  u32 state = 4;
  for (u32 i = 0; i < COPY_WORDS; ++i) a[i] = (u64)next_random(&state) << 32 | next_random(&state);
  for (u32 r = 0; r < reps; ++r) {
    copy64((word64 *)b, (const word64 *)a, COPY_WORDS);
    b[r % COPY_WORDS] += r;
    copy64((word64 *)a, (const word64 *)b, COPY_WORDS);
  }
  u64 sum = 0;
  for (u32 i = 0; i < COPY_WORDS; ++i) sum = sum * 3u + a[i];
  return (u32)(sum ^ (sum >> 32));
}

u32 bench_run(u32 kernel, u32 reps, u8 *work) {
  switch (kernel) {
    case 0:
      return kernel_crc32(reps, work);
    case 1:
      return kernel_matmul(reps, work);
    case 2:
      return kernel_mandelbrot(reps, work);
    case 3:
      return kernel_sort(reps, work);
    case 4:
      return kernel_sieve(reps, work);
    case 5:
      return kernel_interpreter(reps, work);
    case 6:
      return kernel_copy64(reps, work);
    default:
      return 0;
  }
}
