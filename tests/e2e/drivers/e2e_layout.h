/* The layout that both drivers of the end-to-end suite share: where the
   guest program puts things, and the byte layout of the run table that both
   read and of the records that both write. Plain #defines, so that the C
   guest driver, its assembly trampoline and the C++ native driver can all
   include it.

   Run table (every number big-endian): u32 run count, then per run:
     u32 function address,
     E2E_ARG_GPRS u32 (r3 upwards), E2E_ARG_FPRS u64 bit patterns (f1 upwards),
     u32 block count, blocks {u32 address, u32 size, bytes padded to 4},
     u32 watch count, watches {u32 address, u32 size}.
   Record of one run (standard output): u32 run index, the result frame's
   output part (E2E_OUT_GPRS u32, u32 CR, E2E_OUT_FPRS u64), then the
   watched bytes in watch order, padded to 4. */
#ifndef E2E_LAYOUT_H
#define E2E_LAYOUT_H

/* Guest addresses: the guest driver's code and data, the run table, and the
   data window that holds the argument blocks and, at its top, the stack. */
#define E2E_DRIVER_BASE 0x81000000
#define E2E_RUNS_BASE 0x30000000
#define E2E_WINDOW_BASE 0x40000000
#define E2E_WINDOW_SIZE 0x100000
#define E2E_STACK_TOP 0x400FFF00

#define E2E_ARG_GPRS 8  /* r3 to r10 */
#define E2E_ARG_FPRS 8  /* f1 to f8 */
/* Results: r1, r3, r4, r14 to r31; CR fields 2 to 4; f1, f14 to f31. */
#define E2E_OUT_GPRS 21
#define E2E_OUT_FPRS 19
#define E2E_CR_COMPARED 0x00FFF000

/* The call frame of the guest trampoline e2e_call, byte offsets. */
#define E2E_FRAME_FUNCTION 0
#define E2E_FRAME_GPR_IN 4
#define E2E_FRAME_FPR_IN 40
#define E2E_FRAME_GPR_OUT 104
#define E2E_FRAME_CR_OUT 188
#define E2E_FRAME_FPR_OUT 192
#define E2E_FRAME_SIZE 344
#define E2E_RECORD_FIXED (4 + E2E_FRAME_SIZE - E2E_FRAME_GPR_OUT)

/* What a call finds in the non-volatile registers: r14 to r31 hold
   0x7E00_0000 + n * 0x10001, f14 to f31 the doubles with the bit pattern
   0x3FF0_0000_0000_0000 + n << 40. */
#define E2E_NONVOLATILE_GPR(n) (0x7E000000u + (unsigned)(n) * 0x10001u)
#define E2E_NONVOLATILE_FPR(n) (0x3FF0000000000000ull + ((unsigned long long)(n) << 40))

#endif
