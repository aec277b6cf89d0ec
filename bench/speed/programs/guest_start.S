/* The entry of the qemu-ppc build: hands the initial stack (argc, argv) to
   guest_main and gives it a stack of its own below the guest stack top. */
#include "kernels.h"

	.text
	.globl _start
	.type _start, @function
_start:
	mr 3,1
	lis 1,BENCH_GUEST_STACK_TOP@h
	ori 1,1,BENCH_GUEST_STACK_TOP@l
	li 0,0
	stwu 0,-64(1)
	bl guest_main
	.size _start, .-_start
