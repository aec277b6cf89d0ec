# The sample title: a start routine that counts bits in a loop, picks a
# value through a switch table, calls through a table of function pointers,
# prints what it computed through the kernel's DbgPrint and returns the sum
# (the program's exit status).

	.text
	.type _start, @function
_start:
	mflr r12
	stw r12, -8(r1)
	stwu r1, -96(r1)
	li r3, 0x2D
	bl count_bits
	mr r30, r3
	li r3, 2
	bl season_length
	mr r31, r3
	lis r11, handlers@ha
	addi r11, r11, handlers@l
	lwz r0, 0(r11)
	mtctr r0
	bctrl
	mr r7, r3
	lis r3, greeting@ha
	addi r3, r3, greeting@l
	mr r4, r30
	mr r5, r31
	add r6, r30, r31
	bl DbgPrint
	add r3, r30, r31
	addi r1, r1, 96
	lwz r12, -8(r1)
	mtlr r12
	blr
	.size _start, .-_start

# r3 = the number of bits set in r3
	.type count_bits, @function
count_bits:
	li r4, 0
.Lbits_loop:
	cmplwi cr0, r3, 0
	beq cr0, .Lbits_done
	addi r5, r3, -1
	and r3, r3, r5
	addi r4, r4, 1
	b .Lbits_loop
.Lbits_done:
	mr r3, r4
	blr
	.size count_bits, .-count_bits

# r3 = the length of the name of season r3 (0 to 3), 0 past the table
	.type season_length, @function
season_length:
	cmplwi cr7, r3, 3
	bgt cr7, .Lseason_none
	lis r9, .Lseason_table@ha
	addi r9, r9, .Lseason_table@l
	slwi r10, r3, 2
	lwzx r10, r9, r10
	mtctr r10
	bctr
.Lspring:
	li r3, 6
	blr
.Lsummer:
	li r3, 6
	blr
.Lautumn:
	li r3, 6
	blr
.Lwinter:
	li r3, 6
	blr
.Lseason_none:
	li r3, 0
	blr
	.size season_length, .-season_length

	.type on_ready, @function
on_ready:
	li r3, 1
	blr
	.size on_ready, .-on_ready

	.section .rdata, "a"
	.balign 4
.Lseason_table:
	.long .Lspring, .Lsummer, .Lautumn, .Lwinter
handlers:
	.long on_ready
greeting:
	.asciz "Hello from the sample: %d bits set in 0x2D + %d letters in autumn = %d (on_ready says %d)\n"
