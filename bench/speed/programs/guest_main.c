/* The qemu-ppc build of the speed benchmark's kernels: a freestanding
   program around the guest executable's image, which is linked in at its
   own base so that qemu runs the very code that was recompiled. Calls
   bench_run (its address is given to the linker) on the work area at
   BENCH_GUEST_WORK and prints the checksum in hexadecimal.

   Usage: qemu-ppc bench-guest KERNEL REPS */
#include "kernels.h"

void guest_main(const unsigned int *initial_stack) __attribute__((noreturn));

static long syscall3(long number, long a, long b, long c) {
  register long r0 __asm__("r0") = number;
  register long r3 __asm__("r3") = a;
  register long r4 __asm__("r4") = b;
  register long r5 __asm__("r5") = c;
  __asm__ volatile("sc" : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5) : : "cr0", "memory");
  return r3;
}

static unsigned int parse(const char *text) {
  unsigned int value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + (unsigned int)(*text++ - '0');
  return value;
}

/* initial_stack: argc, then the argument pointers, as the kernel starts a
   program. */
void guest_main(const unsigned int *initial_stack) {
  int status = 2;
  if (initial_stack[0] == 3) {
    const char *const *argv = (const char *const *)(initial_stack + 1);
    const unsigned int sum = bench_run(parse(argv[1]), parse(argv[2]), (unsigned char *)BENCH_GUEST_WORK);
    char line[9];
    for (int i = 0; i < 8; ++i) line[i] = "0123456789abcdef"[(sum >> (28 - 4 * i)) & 15];
    line[8] = '\n';
    syscall3(4, 1, (long)line, 9);
    status = 0;
  }
  syscall3(234, status, 0, 0);
  for (;;) {
  }
}
