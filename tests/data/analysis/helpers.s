# The guest compiler's register save and restore helpers. Each entry saves
# or restores its register and every higher one, so a prologue enters the
# run at the first non-volatile register it uses. They have no exception
# directory entries.
	.text
	.macro gpr_save n
__savegprlr_\n:
	std r\n, -(8*(32-\n)+8)(r1)
	.endm
	.macro gpr_rest n
__restgprlr_\n:
	ld r\n, -(8*(32-\n)+8)(r1)
	.endm
	.macro fpr_save n
__savefpr_\n:
	stfd f\n, -(8*(32-\n))(r12)
	.endm
	.macro fpr_rest n
__restfpr_\n:
	lfd f\n, -(8*(32-\n))(r12)
	.endm
	.macro vmx_save n
__savevmx_\n:
	li r11, -(16*(32-\n))
	stvx v\n, r11, r12
	.endm
	.macro vmx_rest n
__restvmx_\n:
	li r11, -(16*(32-\n))
	lvx v\n, r11, r12
	.endm
	# stvx128/lvx128 vN,r11,r12 with the register number split into a low
	# five-bit field and a high two-bit field.
	.macro vmx128 base, n
	li r11, -(16*(128-\n))
	.long \base | ((\n & 31) << 21) | ((\n >> 5) << 2)
	.endm

	.balign 16
	.irp n, 14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	gpr_save \n
	.endr
	stw r12, -8(r1)
	blr

	.irp n, 14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	gpr_rest \n
	.endr
	lwz r12, -8(r1)
	mtlr r12
	blr

	.irp n, 14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	fpr_save \n
	.endr
	blr

	.irp n, 14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	fpr_rest \n
	.endr
	blr

	.irp n, 14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	vmx_save \n
	.endr
	blr

	.irp n, 14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	vmx_rest \n
	.endr
	blr

__savevmx_64:
	.set n, 64
	.rept 64
	vmx128 0x100B61C3, n
	.set n, n + 1
	.endr
	blr

__restvmx_64:
	.set n, 64
	.rept 64
	vmx128 0x100B60C3, n
	.set n, n + 1
	.endr
	blr
	.long 0, 0
