# Calls: bl sets the link register to the address after it, which the
# callee reads; a conditional return leaves early. The callee has no
# spec lines of its own, so it comes last: a label without one would
# take the next test's lines as its body.
	.text
test_bl:
	#_ REGISTER_IN r3 0
	bl test_bl_leaf
	blr
	#_ REGISTER_OUT r3 0x82010004
test_bl_beqlr:
	#_ REGISTER_IN cr 0x20000000
	#_ REGISTER_IN r3 1
	#_ REGISTER_IN r4 2
	mtlr r4
	beqlr cr0
	mflr r3
	blr
	#_ REGISTER_OUT r3 1
test_bl_leaf:
	mflr r3
	blr
