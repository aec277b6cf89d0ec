/* The guest side's entry and call trampoline (assembled by the cross
   compiler's driver, which runs the C preprocessor first).

   _start calls e2e_main, which never returns. e2e_call(frame) saves the
   driver's own non-volatile state, gives the function under test the inputs
   of the frame and the patterns of e2e_layout.h in the non-volatile
   registers, calls it on the stack at E2E_STACK_TOP with zero CR, XER and
   FPSCR, VSCR in non-Java mode (NJ set, as on the console), and stores
   what it returns into the frame's output part. */
#include "e2e_layout.h"

#define NONVOLATILES 14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31

	.text
	.globl _start
	.type _start, @function
_start:
	bl e2e_main
	.size _start, .-_start

	.globl e2e_call
	.type e2e_call, @function
e2e_call:
	stwu 1,-256(1)
	mflr 0
	stw 0,260(1)
	mfcr 0
	stw 0,8(1)
	.irp n,NONVOLATILES
	stw \n,12+4*(\n-14)(1)
	stfd \n,88+8*(\n-14)(1)
	.endr
	lis 12,e2e_saved@ha
	addi 12,12,e2e_saved@l
	stw 3,0(12)
	stw 1,4(12)

	lis 11,e2e_fpr_patterns@ha
	addi 11,11,e2e_fpr_patterns@l
	.irp n,NONVOLATILES
	lis \n,0x7E00+\n
	ori \n,\n,\n
	lfd \n,8*(\n-14)(11)
	.endr
	lfd 0,8*18(11)
	mtfsf 0xff,0
	vspltisw 0,1
	vspltisw 1,-16
	vslw 0,0,1
	mtvscr 0
	li 0,0
	mtcrf 0xff,0
	mtxer 0
	li 2,0
	li 13,0
	lwz 11,E2E_FRAME_FUNCTION(3)
	mtctr 11
	.irp n,1,2,3,4,5,6,7,8
	lfd \n,E2E_FRAME_FPR_IN+8*(\n-1)(3)
	.endr
	.irp n,4,5,6,7,8,9,10
	lwz \n,E2E_FRAME_GPR_IN+4*(\n-3)(3)
	.endr
	lwz 3,E2E_FRAME_GPR_IN(3)
	lis 1,E2E_STACK_TOP@h
	ori 1,1,E2E_STACK_TOP@l
	bctrl

	lis 12,e2e_saved@ha
	addi 12,12,e2e_saved@l
	lwz 11,0(12)
	stw 1,E2E_FRAME_GPR_OUT(11)
	stw 3,E2E_FRAME_GPR_OUT+4(11)
	stw 4,E2E_FRAME_GPR_OUT+8(11)
	mfcr 0
	stw 0,E2E_FRAME_CR_OUT(11)
	stfd 1,E2E_FRAME_FPR_OUT(11)
	.irp n,NONVOLATILES
	stw \n,E2E_FRAME_GPR_OUT+12+4*(\n-14)(11)
	stfd \n,E2E_FRAME_FPR_OUT+8+8*(\n-14)(11)
	.endr

	lwz 1,4(12)
	lwz 0,8(1)
	mtcrf 0xff,0
	.irp n,NONVOLATILES
	lwz \n,12+4*(\n-14)(1)
	lfd \n,88+8*(\n-14)(1)
	.endr
	lwz 0,260(1)
	mtlr 0
	addi 1,1,256
	blr
	.size e2e_call, .-e2e_call

	.section .bss
	.balign 4
e2e_saved:
	.space 8
