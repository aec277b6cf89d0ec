# A small title in the shape of the guest compiler's output: prologues that
# enter the save/restore helpers, switch tables of every layout, a function
# with structured exception scopes, one with a C++ exception description,
# classes with virtual tables and type information, padding, code that
# nothing calls, a declared function and a switch with a configured table.
#
# The first words of .data list every function the title defines (ended
# by 0), then addresses the tests configure or check; the tests read them
# back from the image.

	.data
expected_functions:
	.long _start, main, dispatch_absolute, dispatch_computed, dispatch_byte
	.long dispatch_half, seh_function, seh_filter, seh_finally, may_throw
	.long cxx_function, cxx_unwind, cxx_catch, __CxxFrameHandler3
	.long make_widget, widget_destroy, widget_draw, widget_update, button_draw
	.long tail_caller, widget_helper, orphan, declared_thing, dispatch_configured
	.long __savegprlr_14, __savegprlr_31, __restgprlr_14, __restgprlr_31
	.long __savefpr_14, __restfpr_14, __savevmx_14, __restvmx_14
	.long __savevmx_64, __restvmx_64
	.long 0
# Addresses the tests configure or check, in this order.
fixture_facts:
	.long declared_thing, dispatch_configured_bctr, .Lcfg_case0, .Lcfg_case1
	.long __restgprlr_29, .Lseh_try, .Lseh_try_end, .Lseh_except
	.long .Lvt_widget, .Lvt_button, __C_specific_handler, orphan
widget_type:
	.long 0, 0
	.asciz ".?AVWidget@ui@@"
	.balign 4
button_type:
	.long 0, 0
	.asciz ".?AUButton@@"
	.balign 4
int_type:
	.long 0, 0
	.asciz ".H"
	.balign 4
handler_table:
	.long 0

	.text
	.type _start, @function
_start:
	mflr r12
	stw r12, -8(r1)
	stwu r1, -96(r1)
	bl main
	lis r3, hello@ha
	addi r3, r3, hello@l
	bl DbgPrint
	addi r1, r1, 96
	lwz r12, -8(r1)
	mtlr r12
	blr
	.size _start, .-_start
	.long 0, 0

	.type main, @function
main:
	mflr r12
	bl __savegprlr_27
	stwu r1, -128(r1)
	mr r31, r3
	li r3, 2
	bl dispatch_absolute
	mr r30, r3
	li r3, 3
	bl dispatch_computed
	add r30, r30, r3
	li r3, 1
	bl dispatch_byte
	li r3, 0
	bl dispatch_half
	bl seh_function
	bl cxx_function
	addi r3, r1, 80
	bl make_widget
	bl tail_caller
	bl dispatch_configured
	bl NtClose
	addi r1, r1, 128
	b __restgprlr_27
	.size main, .-main
	.long 0

# switch (x) with a table of code addresses
	.type dispatch_absolute, @function
dispatch_absolute:
	cmplwi cr6, r3, 3
	bgt cr6, .La_default
	lis r11, .La_table@ha
	addi r11, r11, .La_table@l
	slwi r0, r3, 2
	lwzx r0, r11, r0
	mtctr r0
	bctr
.La_case0:
	li r3, 10
	blr
.La_case1:
	li r3, 11
	blr
.La_case2:
	li r3, 12
	blr
.La_case3:
	li r3, 13
	blr
.La_default:
	li r3, -1
	blr
	.size dispatch_absolute, .-dispatch_absolute

# switch with a byte table of word offsets from a base
	.type dispatch_computed, @function
dispatch_computed:
	cmplwi cr6, r3, 4
	bgt cr6, .Lc_default
	lis r11, .Lc_table@ha
	addi r11, r11, .Lc_table@l
	lbzx r10, r11, r3
	lis r12, .Lc_base@ha
	addi r12, r12, .Lc_base@l
	rlwinm r10, r10, 2, 0, 29
	add r9, r10, r12
	mtctr r9
	bctr
.Lc_base:
.Lc_case0:
	li r3, 20
	blr
.Lc_case1:
	li r3, 21
	blr
.Lc_case2:
	li r3, 22
	b .Lc_join
.Lc_case3:
	li r3, 23
.Lc_join:
	addi r3, r3, 1
	blr
.Lc_default:
	li r3, 0
	blr
	.size dispatch_computed, .-dispatch_computed

# switch with a byte table of byte offsets from a base
	.type dispatch_byte, @function
dispatch_byte:
	cmplwi cr6, r3, 2
	bgt cr6, .Lb_default
	lis r11, .Lb_table@ha
	addi r11, r11, .Lb_table@l
	lbzx r10, r11, r3
	lis r12, .Lb_base@ha
	addi r12, r12, .Lb_base@l
	add r9, r10, r12
	mtctr r9
	bctr
.Lb_base:
.Lb_case0:
	li r3, 30
	blr
.Lb_case1:
	li r3, 31
	blr
.Lb_case2:
	li r3, 32
	blr
.Lb_default:
	li r3, 0
	blr
	.size dispatch_byte, .-dispatch_byte

# switch with a halfword table of byte offsets from a base
	.type dispatch_half, @function
dispatch_half:
	cmplwi cr6, r3, 2
	bgt cr6, .Lh_default
	lis r11, .Lh_table@ha
	addi r11, r11, .Lh_table@l
	slwi r0, r3, 1
	lhzx r10, r11, r0
	lis r12, .Lh_base@ha
	addi r12, r12, .Lh_base@l
	add r9, r10, r12
	mtctr r9
	bctr
.Lh_base:
.Lh_case0:
	li r3, 40
	blr
.Lh_case1:
	li r3, 41
	blr
.Lh_case2:
	li r3, 42
	blr
.Lh_default:
	li r3, 0
	blr
	.size dispatch_half, .-dispatch_half
	.long 0

# __try { may_throw(); } __except (seh_filter) { ... } with a __finally:
# the language handler and the scope table precede the function.
	.long __C_specific_handler, .Lseh_scopes
	.type seh_function, @function
seh_function:
	mflr r12
	bl __savegprlr_29
	addi r31, r1, -112
	stwu r1, -112(r1)
.Lseh_try:
	bl may_throw
.Lseh_try_end:
	li r3, 1
	b .Lseh_done
.Lseh_except:
	li r3, 0
.Lseh_done:
	addi r1, r1, 112
	b __restgprlr_29
	.size seh_function, .-seh_function
seh_filter:
	li r3, 1
	blr
seh_finally:
	mflr r12
	stw r12, -8(r1)
	lwz r12, -8(r1)
	mtlr r12
	blr
	.long 0

	.type may_throw, @function
may_throw:
	li r3, 0
	blr
	.size may_throw, .-may_throw
	.long 0

# try { may_throw(); } catch (int) { } with an object to destroy
	.long __CxxFrameHandler3, .Lcxx_funcinfo
	.type cxx_function, @function
cxx_function:
	mflr r12
	stw r12, -8(r1)
	stwu r1, -96(r1)
.Lcxx_ip0:
	bl may_throw
.Lcxx_ip1:
	addi r1, r1, 96
	lwz r12, -8(r1)
	mtlr r12
	blr
	.size cxx_function, .-cxx_function
cxx_unwind:
	blr
cxx_catch:
	lis r3, .Lcxx_ip1@ha
	addi r3, r3, .Lcxx_ip1@l
	blr
	.long 0

	.type __CxxFrameHandler3, @function
__CxxFrameHandler3:
	li r3, 1
	blr
	.size __CxxFrameHandler3, .-__CxxFrameHandler3

# new Widget: stores the virtual table pointer
	.type make_widget, @function
make_widget:
	lis r11, .Lvt_widget@ha
	addi r11, r11, .Lvt_widget@l
	stw r11, 0(r3)
	blr
	.size make_widget, .-make_widget
	.long 0, 0

# Virtual functions: reached only through their tables.
widget_destroy:
	li r3, 0
	blr
widget_draw:
	lwz r11, 0(r3)
	lwz r11, 8(r11)
	mtctr r11
	bctr
widget_update:
	li r3, 2
	blr
button_draw:
	mflr r12
	stw r12, -8(r1)
	bl widget_draw
	lwz r12, -8(r1)
	mtlr r12
	blr
	.long 0, 0, 0, 0

	.type tail_caller, @function
tail_caller:
	cmpwi cr6, r3, 0
	beq cr6, widget_helper
	li r4, 0
	b widget_helper
	.size tail_caller, .-tail_caller

	.type widget_helper, @function
widget_helper:
	addi r3, r3, 4
	blr
	.size widget_helper, .-widget_helper
# Code that nothing calls
orphan:
	li r3, 5
	blr
	.long 0

# Declared in the configuration, not in the exception directory.
declared_thing:
	li r3, 7
	blr
	.long 0

# A switch whose table the configuration gives: the count register comes
# from a structure, so no pattern finds it.
	.type dispatch_configured, @function
dispatch_configured:
	lwz r11, 4(r3)
	mtctr r11
dispatch_configured_bctr:
	bctr
.Lcfg_case0:
	li r3, 50
	blr
.Lcfg_case1:
	li r3, 51
	blr
	.size dispatch_configured, .-dispatch_configured
	.long 0, 0

	.section .rdata, "a"
	.balign 4
hello:
	.asciz "hello"
	.balign 4
.La_table:
	.long .La_case0, .La_case1, .La_case2, .La_case3
.Lc_table:
	.byte (.Lc_case0 - .Lc_base) / 4, (.Lc_case1 - .Lc_base) / 4, (.Lc_case2 - .Lc_base) / 4
	.byte (.Lc_case3 - .Lc_base) / 4, (.Lc_default - .Lc_base) / 4
	.balign 4
.Lb_table:
	.byte .Lb_case0 - .Lb_base, .Lb_case1 - .Lb_base, .Lb_case2 - .Lb_base
	.balign 4
.Lh_table:
	.short .Lh_case0 - .Lh_base, .Lh_case1 - .Lh_base, .Lh_case2 - .Lh_base
	.balign 4
.Lseh_scopes:
	.long 2
	.long .Lseh_try, .Lseh_try_end, seh_filter, .Lseh_except
	.long .Lseh_try, .Lseh_try_end, seh_finally, 0
.Lcxx_funcinfo:
	.long 0x19930522, 2, .Lcxx_unwind_map, 1, .Lcxx_try_map, 2, .Lcxx_ip_map
.Lcxx_unwind_map:
	.long -1, cxx_unwind
	.long 0, 0
.Lcxx_try_map:
	.long 0, 0, 1, 1, .Lcxx_handlers
.Lcxx_handlers:
	.long 0, int_type, 0, cxx_catch
.Lcxx_ip_map:
	.long .Lcxx_ip0, 0
	.long .Lcxx_ip1, -1
# Complete object locators, each followed by the word pointing at it and
# the virtual table.
.Lcol_widget:
	.long 0, 0, 0, widget_type, 0
	.long .Lcol_widget
.Lvt_widget:
	.long widget_destroy, widget_draw, widget_update
.Lcol_button:
	.long 0, 0, 0, button_type, 0
	.long .Lcol_button
.Lvt_button:
	.long widget_destroy, button_draw, widget_update
	.long 0
