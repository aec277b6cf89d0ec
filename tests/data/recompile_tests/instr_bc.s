# Conditional branches: a taken branch skips the mflr that would copy the
# link register (loaded from r4) into r3.
	.text
test_bc_taken:
	#_ REGISTER_IN cr 0x20000000
	#_ REGISTER_IN r3 5
	#_ REGISTER_IN r4 7
	mtlr r4
	beq cr0, 1f
	mflr r3
1:	blr
	#_ REGISTER_OUT r3 5
	#_ REGISTER_OUT cr 0x20000000
test_bc_not_taken:
	#_ REGISTER_IN cr 0x40000000
	#_ REGISTER_IN r3 5
	#_ REGISTER_IN r4 7
	mtlr r4
	beq cr0, 1f
	mflr r3
1:	blr
	#_ REGISTER_OUT r3 7
test_bc_cr6:
	#_ REGISTER_IN cr 0x00000080
	#_ REGISTER_IN r3 5
	#_ REGISTER_IN r4 9
	mtlr r4
	blt cr6, 1f
	mflr r3
1:	blr
	#_ REGISTER_OUT r3 5
# The counter: bdnz loops until ctr reaches zero.
test_bc_bdnz:
	#_ REGISTER_IN ctr 3
	#_ REGISTER_IN r3 1
1:	bdnz 1b
	blr
	#_ REGISTER_OUT ctr 0
	#_ REGISTER_OUT r3 1
