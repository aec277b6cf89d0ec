/* What the three builds of the speed benchmark's kernels share. */
#ifndef BENCH_SPEED_KERNELS_H
#define BENCH_SPEED_KERNELS_H

/* The work area: its size, and where the guest builds find it. */
#define BENCH_WORK_SIZE (4u << 20)
#define BENCH_GUEST_WORK 0x40000000u
/* The guest stack lies below this address, above the work area. */
#define BENCH_GUEST_STACK_TOP 0x40800000u

#ifndef __ASSEMBLER__
unsigned int bench_run(unsigned int kernel, unsigned int reps, unsigned char *work);
#endif

#endif
