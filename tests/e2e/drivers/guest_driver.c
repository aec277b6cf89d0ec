/* The guest side of the end-to-end suite: a freestanding program for
   qemu-ppc that performs the runs of the run table linked in at
   E2E_RUNS_BASE (layout in e2e_layout.h) and writes one record per run to
   standard output. The image under test is linked at its own base. */
#include "e2e_layout.h"

typedef unsigned char u8;
typedef unsigned int u32;
typedef unsigned long long u64;

void e2e_call(u8 *frame);
void e2e_main(void) __attribute__((noreturn));

/* Read by e2e_call: the non-volatile FPR patterns, then 0.0 for the FPSCR. */
const u64 e2e_fpr_patterns[19] = {
    E2E_NONVOLATILE_FPR(14), E2E_NONVOLATILE_FPR(15), E2E_NONVOLATILE_FPR(16),
    E2E_NONVOLATILE_FPR(17), E2E_NONVOLATILE_FPR(18), E2E_NONVOLATILE_FPR(19),
    E2E_NONVOLATILE_FPR(20), E2E_NONVOLATILE_FPR(21), E2E_NONVOLATILE_FPR(22),
    E2E_NONVOLATILE_FPR(23), E2E_NONVOLATILE_FPR(24), E2E_NONVOLATILE_FPR(25),
    E2E_NONVOLATILE_FPR(26), E2E_NONVOLATILE_FPR(27), E2E_NONVOLATILE_FPR(28),
    E2E_NONVOLATILE_FPR(29), E2E_NONVOLATILE_FPR(30), E2E_NONVOLATILE_FPR(31), 0};

static u8 frame[E2E_FRAME_SIZE] __attribute__((aligned(8)));
static const u8 zeros[4];

static u32 read32(const u8 *p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }

static long syscall3(long number, long a, long b, long c) {
  register long r0 __asm__("r0") = number;
  register long r3 __asm__("r3") = a;
  register long r4 __asm__("r4") = b;
  register long r5 __asm__("r5") = c;
  __asm__ volatile("sc" : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5) : : "cr0", "memory");
  return r3;
}

static void write_out(const void *data, u32 size) {
  const u8 *p = data;
  while (size > 0) {
    const long written = syscall3(4, 1, (long)p, size);
    if (written <= 0) break;
    p += written;
    size -= (u32)written;
  }
}

static void copy(u8 *to, const u8 *from, u32 size) {
  for (u32 i = 0; i < size; ++i) to[i] = from[i];
}

void e2e_main(void) {
  const u8 *cursor = (const u8 *)E2E_RUNS_BASE;
  const u32 runs = read32(cursor);
  cursor += 4;
  for (u32 run = 0; run < runs; ++run) {
    copy(frame, cursor, E2E_FRAME_GPR_IN + 4 * E2E_ARG_GPRS);
    copy(frame + E2E_FRAME_FPR_IN, cursor + E2E_FRAME_GPR_IN + 4 * E2E_ARG_GPRS, 8 * E2E_ARG_FPRS);
    cursor += 4 + 4 * E2E_ARG_GPRS + 8 * E2E_ARG_FPRS;
    const u32 blocks = read32(cursor);
    cursor += 4;
    for (u32 b = 0; b < blocks; ++b) {
      const u32 size = read32(cursor + 4);
      copy((u8 *)read32(cursor), cursor + 8, size);
      cursor += 8 + ((size + 3) & ~3u);
    }
    const u32 watches = read32(cursor);
    const u8 *watch = cursor + 4;
    cursor = watch + 8 * watches;

    e2e_call(frame);

    u8 index[4] = {(u8)(run >> 24), (u8)(run >> 16), (u8)(run >> 8), (u8)run};
    write_out(index, 4);
    write_out(frame + E2E_FRAME_GPR_OUT, E2E_FRAME_SIZE - E2E_FRAME_GPR_OUT);
    u32 watched = 0;
    for (u32 w = 0; w < watches; ++w) {
      const u32 size = read32(watch + 8 * w + 4);
      write_out((const u8 *)read32(watch + 8 * w), size);
      watched += size;
    }
    write_out(zeros, (4 - watched % 4) % 4);
  }
  syscall3(234, 0, 0, 0);
  for (;;) {
  }
}
