# A DLL module of the whole-project tests.
	.text
	.type net_start, @function
net_start:
	li r3, 1
	blr
	.size net_start, .-net_start

	.type net_send, @function
net_send:
	mflr r12
	stw r12, -8(r1)
	stwu r1, -16(r1)
	bl net_start
	addi r3, r3, 1
	addi r1, r1, 16
	lwz r12, -8(r1)
	mtlr r12
	blr
	.size net_send, .-net_send
