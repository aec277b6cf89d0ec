# A small title for the whole-project tests: a prologue through the save
# and restore helpers, direct calls, a call into the kernel, an indirect call
# through a table of function pointers, a loop, a switch over a table of code
# addresses, and floating-point and vector arithmetic.

	.text
	.type _start, @function
_start:
	mflr r12
	bl __savegprlr_29
	stwu r1, -112(r1)
	li r3, 5
	bl sum_to
	mr r31, r3
	li r3, 2
	bl choose
	add r31, r31, r3
	lis r11, callbacks@ha
	addi r11, r11, callbacks@l
	lwz r0, 0(r11)
	mtctr r0
	bctrl
	lis r3, greeting@ha
	addi r3, r3, greeting@l
	bl DbgPrint
	bl blend
	mr r3, r31
	addi r1, r1, 112
	b __restgprlr_29
	.size _start, .-_start

# r3 = 1 + 2 + ... + r3
	.type sum_to, @function
sum_to:
	li r4, 0
	cmpwi cr0, r3, 0
	beq cr0, .Lsum_done
.Lsum_loop:
	add r4, r4, r3
	addic. r3, r3, -1
	bne cr0, .Lsum_loop
.Lsum_done:
	mr r3, r4
	blr
	.size sum_to, .-sum_to

	.type choose, @function
choose:
	cmplwi cr6, r3, 2
	bgt cr6, .Lchoose_default
	lis r11, .Lchoose_table@ha
	addi r11, r11, .Lchoose_table@l
	slwi r0, r3, 2
	lwzx r0, r11, r0
	mtctr r0
	bctr
.Lchoose_case0:
	li r3, 100
	blr
.Lchoose_case1:
	li r3, 200
	blr
.Lchoose_case2:
	li r3, 300
	blr
.Lchoose_default:
	li r3, 0
	blr
	.size choose, .-choose

	.type on_event, @function
on_event:
	li r3, 7
	blr
	.size on_event, .-on_event

# f1 = f1 * f2 + f3; v1 = v2 + v3
	.type blend, @function
blend:
	fmadd f1, f1, f2, f3
	frsp f1, f1
	vaddfp v1, v2, v3
	vmaddfp v4, v1, v2, v3
	blr
	.size blend, .-blend

	.section .rdata, "a"
	.balign 4
.Lchoose_table:
	.long .Lchoose_case0, .Lchoose_case1, .Lchoose_case2
callbacks:
	.long on_event
greeting:
	.asciz "hello"
