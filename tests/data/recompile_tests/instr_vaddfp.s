# Vector single-precision addition, word by word.
	.text
test_vaddfp:
	#_ REGISTER_IN v1 [3F800000, 40000000, BF800000, 00000000]
	#_ REGISTER_IN v2 [40000000, 40000000, 3F800000, 3F000000]
	vaddfp v3, v1, v2
	blr
	#_ REGISTER_OUT v3 [40400000, 40800000, 00000000, 3F000000]
