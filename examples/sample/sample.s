# The sample title: a start routine that sums a range in a loop, picks a
# value through a switch table, calls through a table of function pointers
# and prints a greeting through the kernel.

	.text
	.type _start, @function
_start:
	mflr r12
	stw r12, -8(r1)
	stwu r1, -96(r1)
	li r3, 10
	bl sum_to
	mr r30, r3
	li r3, 1
	bl choose
	add r30, r30, r3
	lis r11, handlers@ha
	addi r11, r11, handlers@l
	lwz r0, 0(r11)
	mtctr r0
	bctrl
	lis r3, greeting@ha
	addi r3, r3, greeting@l
	bl DbgPrint
	mr r3, r30
	addi r1, r1, 96
	lwz r12, -8(r1)
	mtlr r12
	blr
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

# r3 = one of three values by r3, 0 past the table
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

	.type on_ready, @function
on_ready:
	li r3, 1
	blr
	.size on_ready, .-on_ready

	.section .rdata, "a"
	.balign 4
.Lchoose_table:
	.long .Lchoose_case0, .Lchoose_case1, .Lchoose_case2
handlers:
	.long on_ready
greeting:
	.asciz "Hello from the sample"
