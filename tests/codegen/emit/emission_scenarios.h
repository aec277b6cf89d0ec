/*
 * Builds small PowerPC images in memory and states the C++ text that emission should give for
 * them. A scenario's build function sets the instruction words and options, adds functions and
 * records their call targets; the emitted text is then compared with the pieces. What a branch
 * becomes depends on those records as much as on its word: a target inside the function gives a
 * goto, a recorded call gives a function call, and a target with neither usually gives ZAV_FATAL.
 * Addresses count in words from kBase, so A(2) is 0x82000008.
 */
#pragma once

// Functions emitted from synthetic images, each with the pieces of text its
// emission must hold in order. The codegen tests check the pieces; the
// ground-truth suite compiles every emitted function with clang++.

#include <string>
#include <vector>

#include "codegen/emit/emission_test_support.h"
#include "zav/runtime/export_resolver.h"

namespace zav::codegen::testing_support {

struct EmissionScenario {
  // Becomes the GoogleTest parameter name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // A plain function pointer, so a lambda assigned to it can capture nothing; whatever it needs
  // must be static or made inside.
  void (*build)(EmissionImage& image);
  uint32_t checked = kBase;            // the function whose text is checked
  std::vector<std::string> expected;   // pieces in this order (the whole text when `exact`)
  std::vector<std::string> absent = {};
  bool exact = false;
};

// An exception scope whose termination handler is the function at A(3) and
// whose restore helper is the one at A(4); the words are those of
// ScopedWords.
inline void AddScopedFunction(EmissionImage& image) {
  // Switched on here, so a scenario that wants it off must clear it after this call.
  image.config.generate_exception_handlers = true;
  FunctionNode& scoped = image.function(A(0), 12);
  image.function(A(3), 4);
  image.function(A(4), 4).name = "__restgprlr_29";
  SehInfo seh;
  // Both scopes cover A(0) up to A(2). Of their handlers only A(3), in the scope whose last field
  // is 0, shows up in the emitted text, as the call to sub_8200000C; the first scope's A(1) gives
  // no call.
  seh.scopes = {{A(0), A(2), A(1), A(2)}, {A(0), A(2), A(3), 0}};
  seh.frame_size = 96;
  seh.restore_helper = A(4);
  scoped.exception_info = seh;
}

inline std::vector<uint32_t> ScopedWords() {
  // The first three words are the scoped function; the other two are the one-word handler and
  // restore helper. The zero word at A(2) is the branch target, so a label lands on a word that
  // yields no statement.
  return {Bc(kIfTrue, Bit(0, 2), A(0), A(2)), kBlr, 0, kBlr, kBlr};
}

// Words of every primary opcode, branches weighted heavily, with branch
// targets inside and around the function: whatever emission makes of them
// must compile.
inline std::vector<uint32_t> MixedWords(size_t count) {
  std::vector<uint32_t> words;
  // The fixed seed makes the sequence the same in each run, so a failure can be repeated.
  uint32_t state = 0x2545F491;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  for (size_t k = 0; k < count; ++k) {
    const uint32_t random = next();
    const uint32_t from = A(static_cast<uint32_t>(k));
    // With a count of 512 the furthest target is A(519), eight words past the last one. It is
    // drawn even when the chosen case ignores it, so each word takes two steps of the generator.
    const uint32_t target = A(next() % static_cast<uint32_t>(count + 8));
    // Cases 0, 1 and 3 make about half of the words branches to the chosen target; the default
    // takes 4 and 5 and passes the random word through.
    switch (random % 6) {
      case 0:
      case 1:
        // Five bits each give the branch condition and the condition register bit, and the low bit
        // makes the branch set the link register.
        words.push_back(Bc(random >> 8 & 0x1F, random >> 13 & 0x1F, from, target) | (random >> 20 & 1));
        break;
      case 2:
        // Keeps primary opcode 19 (0x4C000000 >> 26), home of bclr, bcctr and the condition
        // register logic, with the other 26 bits random.
        words.push_back(0x4C000000 | (random & 0x03FFFFFF));
        break;
      case 3:
        words.push_back(B(from, target) | (random >> 20 & 1));
        break;
      default:
        words.push_back(random);
        break;
    }
  }
  return words;
}

inline const std::vector<EmissionScenario>& EmissionScenarios() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The first entry adds its function straight to the graph without blocks, which is what
  // leads to a stub.
  static const std::vector<EmissionScenario> scenarios = {
      {.name = "stub_without_blocks",
       .build = [](EmissionImage& image) { image.context().graph.addFunction(A(0), 4, FunctionAuthority::kPdata); },
       .expected = {"// STUB: Function at 0x82000000 has no discovered code blocks\n"
                    "DEFINE_ZAV_FUNC(sub_82000000) {\n\tZAV_FUNC_PROLOGUE();\n}\n\n"},
       .exact = true},
      {.name = "entry_is_xstart",
       .build =
           [](EmissionImage& image) {
             image.words = {kBlr};
             image.function(A(0), 4).name = "start";
             // The function at the entry address is written as xstart, although its node is named
             // start.
             image.entry_address = A(0);
           },
       .expected = {"DEFINE_ZAV_FUNC(xstart) {\n\tZAV_FUNC_PROLOGUE();\n\t// blr \n\treturn;\n}\n\n"},
       .exact = true},
      {.name = "branch_to_own_entry_labels_the_first_instruction",
       .build =
           [](EmissionImage& image) {
             // The second word jumps back to A(0), which puts a label before the first
             // instruction; without such a branch the body starts unlabelled, as in the scenario
             // above. The jump stays a goto and is not taken for a recursive call.
             image.words = {Bc(kIfTrue, Bit(0, 2), A(0), A(2)), B(A(1), A(0)), kBlr};
             image.function(A(0), 12);
           },
       .expected = {"DEFINE_ZAV_FUNC(sub_82000000) {\n\tZAV_FUNC_PROLOGUE();\nloc_82000000:\n"
                    "\t// beq 0x82000008\n\tif (ctx.cr0.eq) goto loc_82000008;\n"
                    "\t// b 0x82000000\n\tgoto loc_82000000;\n"
                    "loc_82000008:\n\t// blr \n\treturn;\n}\n\n"},
       .exact = true},
      // The label of an absolute branch is at its target, as for a relative
      // one (an image low enough for the 26-bit absolute field of a ba).
      {.name = "absolute_branch_inside_the_function_labels_its_target",
       .build =
           [](EmissionImage& image) {
             // The word 0x4801000A holds the target 0x10008 itself plus the absolute bit, 2. Read
             // as a relative branch from 0x10000 it would point to 0x20008, outside the function.
             // Moving the base means that checked must name the new address too.
             image.base = 0x10000;
             image.words = {0x4801000A, kBlr, kBlr};  // ba 0x10008
             image.function(0x10000, 12);
           },
       .checked = 0x10000,
       .expected = {"\t// ba 0x10008\n", "loc_10008:\n\t// blr \n"}},
      {.name = "overlapping_blocks_write_a_label_once",
       .build =
           [](EmissionImage& image) {
             image.words = {B(A(0), A(1)), kBlr, kBlr};
             FunctionNode* node = image.context().graph.addFunction(A(0), 12, FunctionAuthority::kDiscovered);
             // The blocks cover A(0) to A(1) and A(1) to A(2), so the word at A(1) is written
             // twice. Its label must come only the first time, as C++ refuses a second label of
             // the same name in one function.
             node->discover({{A(0), 8}, {A(1), 8}}, {}, {});
           },
       .expected = {"\tgoto loc_82000004;\nloc_82000004:\n\t// blr \n\treturn;\n\t// blr \n\treturn;\n"
                    "\t// blr \n\treturn;\n}\n"}},
      {.name = "zero_word_is_a_comment",
       .build =
           [](EmissionImage& image) {
             image.words = {0, kBlr};
             image.function(A(0), 8);
           },
       .expected = {"\tZAV_FUNC_PROLOGUE();\n\t// .long 0x0\n\t// blr \n\treturn;\n"}},
      {.name = "label_before_the_closing_brace_gets_a_statement",
       .build =
           [](EmissionImage& image) {
             // The zero word becomes a comment, leaving nothing between its label and the closing
             // brace. Before C++23 a label must be followed by a statement, hence the lone
             // semicolon.
             image.words = {Bc(kIfTrue, Bit(0, 2), A(0), A(2)), kBlr, 0};
             image.function(A(0), 12);
           },
       .expected = {"loc_82000008:\n\t// .long 0x0\n\t;\n}\n\n"}},
      {.name = "exception_scope_wraps_the_body",
       .build =
           [](EmissionImage& image) {
             image.words = ScopedWords();
             AddScopedFunction(image);
           },
       .expected = {"\tZAV_FUNC_PROLOGUE();\n\tSEH_TRY {\n\t// beq 0x82000008\n"
                    "\t\tif (ctx.cr0.eq) goto loc_82000008;\n\t\t// blr \n\t\treturn;\n"
                    "loc_82000008:\n\t\t// .long 0x0\n\t\t;\n"
                    "\t\t\t} SEH_CATCH_ALL {\n"
                    "\t\t\t\tZAVLOG_WARN(\"SEH exception caught in sub_82000000\");\n"
                    "\t\t\t\tctx.r12.s64 = ctx.r31.s64 + 96;  // Establisher frame pointer\n"
                    "\t\t\t\tsub_8200000C(ctx, base);  // __finally handler\n"
                    "\t\t\t\t__restgprlr_29(ctx, base);  // Restore caller registers\n"
                    "\t\t\t\tSEH_RETHROW;\n\t\t\t} SEH_END\n\t\t}\n\n"}},
      {.name = "exception_scope_without_the_switch",
       .build =
           [](EmissionImage& image) {
             image.words = ScopedWords();
             AddScopedFunction(image);
             // The scope stays attached to the function, so the option alone keeps the wrapper
             // out.
             image.context().config.generate_exception_handlers = false;
           },
       .expected = {"\tZAV_FUNC_PROLOGUE();\n\t// beq"},
       .absent = {"SEH"}},
      {.name = "exception_scope_stores_the_locals_for_its_handlers",
       .build =
           [](EmissionImage& image) {
             image.words = ScopedWords();
             image.config.non_volatile_as_local = true;
             // Naming r31 in a hook makes it a local here. The handlers read ctx, so the local has
             // to be stored there first, or the frame pointer would be computed from an old
             // ctx.r31.
             image.config.midasm_hook[A(0)] = {.name = "observe", .registers = {"r31"}};
             AddScopedFunction(image);
           },
       .expected = {"\tPPCRegister r31{};\n\tSEH_TRY {\n",
                    "} SEH_CATCH_ALL {\n\t\t\t\tZAVLOG_WARN(\"SEH exception caught in sub_82000000\");\n"
                    "\t\t\t\tctx.r31 = r31;\n\t\t\t\tctx.r12.s64 = ctx.r31.s64 + 96;"}},
      {.name = "hooks_before_and_after_an_instruction",
       .build =
           [](EmissionImage& image) {
             image.words = {Bc(kDnz, 0, A(0), A(2)), B(A(1), A(2)), kBlr};
             // Runs before the counter is decremented, and return_on_true makes its result bool so
             // that the function can leave early.
             image.config.midasm_hook[A(0)] = {
                 .name = "check_state", .registers = {"r3", "cr6", "fpscr"}, .return_on_true = true};
             // The name x stands for xer, and q9, which names no register, is left out of both the
             // declaration and the call. The jump address adds a goto after the hook and a label
             // at A(0).
             image.config.midasm_hook[A(1)] = {.name = "after_hook",
                                              .registers = {"ctr", "x", "q9", "r14"},
                                              .jump_address = A(0),
                                              .after_instruction = true};
             image.function(A(0), 12);
           },
       .expected = {"extern bool check_state(PPCRegister& r3, PPCCRRegister& cr6, PPCFPSCRRegister& fpscr);\n\n",
                    "extern void after_hook(PPCRegister& ctr, PPCXERRegister& xer, PPCRegister& r14);\n\n",
                    "DEFINE_ZAV_FUNC(sub_82000000) {\n\tZAV_FUNC_PROLOGUE();\nloc_82000000:\n"
                    "\t// bdnz 0x82000008\n\tif (check_state(ctx.r3, ctx.cr6, ctx.fpscr)) {\n\t\treturn;\n\t}\n"
                    "\telse {\n\t}\n\t--ctx.ctr.u64;\n",
                    "\t// b 0x82000008\n\tgoto loc_82000008;\n\tafter_hook(ctx.ctr, ctx.xer, ctx.r14);\n"
                    "\tgoto loc_82000000;\nloc_82000008:\n"}},
      {.name = "hook_arguments_name_locals",
       .build =
           [](EmissionImage& image) {
             image.words = {kBlr};
             image.config.ctr_as_local = true;
             image.config.non_volatile_as_local = true;
             // Only registers whose option is set become locals: ctr, r14 and v70 do, while
             // reserved is still passed as ctx.reserved. Being named by the hook is enough to have
             // them declared.
             image.config.midasm_hook[A(0)] = {.name = "observe",
                                              .registers = {"ctr", "r14", "reserved", "v70"},
                                              .return_on_false = true};
             image.function(A(0), 4);
           },
       .expected = {"\tZAV_FUNC_PROLOGUE();\n\tPPCRegister ctr{};\n\tPPCRegister r14{};\n\tPPCVRegister v70{};\n"
                    "\t// blr \n\tif (observe(ctr, r14, ctx.reserved, v70)) {\n\t}\n\telse {\n\t\treturn;\n\t}\n"}},
      {.name = "locals_are_declared_in_their_order",
       .build =
           [](EmissionImage& image) {
             image.words = {kBlr};
             image.config.cr_as_local = true;
             image.config.ctr_as_local = true;
             image.config.xer_as_local = true;
             image.config.reserved_as_local = true;
             image.config.non_argument_as_local = true;
             // The call keeps this order, whereas the declarations go by kind and then by number:
             // cr1 comes before cr6 and r0 before r12, with ctr, xer and reserved ahead of them.
             image.config.midasm_hook[A(0)] = {
                 .name = "observe", .registers = {"v40", "r12", "f0", "r0", "cr6", "cr1", "ctr", "x", "reserved"}};
             image.function(A(0), 4);
           },
       .expected = {"\tZAV_FUNC_PROLOGUE();\n\tPPCRegister ctr{};\n\tPPCXERRegister xer{};\n\tPPCRegister reserved{};\n"
                    "\tPPCCRRegister cr1{};\n\tPPCCRRegister cr6{};\n\tPPCRegister r0{};\n\tPPCRegister r12{};\n"
                    "\tPPCRegister f0{};\n\tPPCVRegister v40{};\n\t// blr \n"
                    "\tobserve(v40, r12, f0, r0, cr6, cr1, ctr, xer, reserved);\n"}},
      {.name = "instruction_without_builder",
       .build =
           [](EmissionImage& image) {
             // An instruction without a builder leaves a ZAV_UNIMPLEMENTED line with its address
             // and mnemonic, and emission goes on with the next word.
             image.words = {kSc, kBlr};
             image.function(A(0), 8);
           },
       .expected = {"\t// sc \n\t// UNIMPLEMENTED: sc\n\tZAV_UNIMPLEMENTED(0x82000000, \"sc\");\n\t// blr \n"}},
      {.name = "bctr_through_a_configured_table",
       .build =
           [](EmissionImage& image) {
             image.words = {kBctr, kBlr, kBlr};
             // The third value is the index register, here r3. The four targets take different
             // paths: A(1) lies in the function and gives a goto, 0 traps, A(2) starts another
             // function and gives a call and a return, and 0x82100000 belongs to no function and
             // gives ZAV_FATAL.
             image.config.switch_tables[A(0)] = {A(0), 0, 3, {A(1), 0, A(2), 0x82100000}};
             image.function(A(0), 8);
             image.function(A(2), 4);
           },
       .expected = {"\t// bctr \n\tswitch (ctx.r3.u32) {\n\tcase 0:\n\t\tgoto loc_82000004;\n"
                    "\tcase 1:\n\t\t__builtin_trap(); // ERROR - detected jump to null value\n"
                    "\tcase 2:\n\t\tsub_82000008(ctx, base);\n\t\treturn;\n"
                    "\tcase 3:\n\t\tZAV_FATAL(\"Jump target 0x82100000 unresolved at bctr 0x82000000\");\n"
                    "\tdefault:\n\t\t__builtin_trap(); // Switch case out of range\n\t}\n"
                    "loc_82000004:\n\t// blr \n"}},
      {.name = "bctr_through_an_analysed_table",
       .build =
           [](EmissionImage& image) {
             image.words = {kBctr, kBlr};
             // Here the table hangs on the function instead of the configuration, with r4 as its
             // index register.
             image.function(A(0), 8).addJumpTable({A(0), 0x82001000, 4, {A(1)}});
           },
       .expected = {"\tswitch (ctx.r4.u32) {\n\tcase 0:\n\t\tgoto loc_82000004;\n\tdefault:\n"}},
      {.name = "bctr_without_a_table",
       .build =
           [](EmissionImage& image) {
             // With no table the target is known only at run time, so the jump becomes an indirect
             // call through ctr and a return.
             image.words = {kBctr};
             image.function(A(0), 4);
           },
       .expected = {"\t// bctr \n\tZAV_CALL_INDIRECT_FUNC(ctx.ctr.u32);\n\treturn;\n}\n"}},
      {.name = "calls",
       .build =
           [](EmissionImage& image) {
             // Each link value is the address of the bl plus 4, so the call at A(1) sets
             // 0x82000008. The last bl aims at a word inside the caller and has no call record, so
             // it becomes a goto.
             image.words = {Bl(A(0), A(5)), Bl(A(1), A(0)), Bl(A(2), 0x82100000), Bl(A(3), A(4)), kBlr, kBlr};
             FunctionNode& caller = image.function(A(0), 20);
             FunctionNode& callee = image.function(A(5), 4);
             caller.addCall(A(0), &callee);
             // The record makes this a recursive call and not a goto, though the label at A(0) is
             // written all the same.
             caller.addCall(A(1), &caller);
           },
       .expected = {"\tZAV_FUNC_PROLOGUE();\nloc_82000000:\n",
                    "\t// bl 0x82000014\n\tctx.lr = 0x82000004;\n\tsub_82000014(ctx, base);\n",
                    "\t// bl 0x82000000\n\tctx.lr = 0x82000008;\n\tsub_82000000(ctx, base);\n",
                    "\t// bl 0x82100000\n\tctx.lr = 0x8200000C;\n\t// ERROR: unresolved bl target 0x82100000\n"
                    "\tZAV_FATAL(\"Unresolved call from 0x82000008 to 0x82100000\");\n",
                    "\t// bl 0x82000010\n\tctx.lr = 0x82000010;\n\tgoto loc_82000010;\nloc_82000010:\n"}},
      {.name = "tail_calls",
       .build =
           [](EmissionImage& image) {
             image.words = {B(A(0), A(3)), B(A(1), 0x82100000), kBlr, kBlr};
             FunctionNode& caller = image.function(A(0), 12);
             // Only the first branch has a record. The second becomes ZAV_FATAL, still followed by
             // a return, since a plain b never falls through.
             caller.addTailCall(A(0), &image.function(A(3), 4));
           },
       .expected = {"\t// b 0x8200000c\n\tsub_8200000C(ctx, base);\n\treturn;\n",
                    "\t// b 0x82100000\n\t// FATAL: unresolved function 0x82100000 (no CallTarget in FunctionNode)\n"
                    "\tZAV_FATAL(\"Unresolved call from 0x82000004 to 0x82100000\");\n\treturn;\n"}},
      {.name = "imports",
       .build =
           [](EmissionImage& image) {
             // Static because the image holds only a pointer to it, which is still needed after
             // build has returned, when the text is emitted.
             static const runtime::ExportResolver resolver = [] {
               runtime::ExportResolver r;
               r.Add({"xam.xex", 5, "XamShowMessage", false});
               r.Add({"xboxkrnl", 300, "KeQueryTime", false});
               return r;
             }();
             image.resolver = &resolver;
             image.words = {Bl(A(0), A(6)), Bl(A(1), A(6)), Bl(A(2), A(6)), Bl(A(3), A(6)),
                            Bc(kIfTrue, Bit(1, 2), A(4), A(6)), kBlr, kBlr};
             FunctionNode& caller = image.function(A(0), 24);
             image.import(A(6), "XamShowMessage");
             // The five targets share the address A(6), so the emitted name comes from the module
             // and ordinal text, not from the import's own name. xam@5 finds the export added
             // under xam.xex; xam@abc has no numeric ordinal and xam.xex@9 no match, so their
             // names are put together from the text, with underscores for the dot and the at sign.
             caller.addCall(A(0), ImportCallTarget{A(6), "xam@5"});
             caller.addCall(A(1), ImportCallTarget{A(6), "xboxkrnl@300"});
             caller.addCall(A(2), ImportCallTarget{A(6), "xam@abc"});
             caller.addCall(A(3), ImportCallTarget{A(6), "xam.xex@9"});
             caller.addTailCall(A(4), ImportCallTarget{A(6), "xam.xex@5"});
           },
       .expected = {"\t__imp__XamShowMessage(ctx, base);\n", "\t__imp__KeQueryTime(ctx, base);\n",
                    "\t__imp__xam_abc(ctx, base);\n", "\t__imp__xam_xex_9(ctx, base);\n",
                    "\tif (ctx.cr1.eq) {\n\t\t__imp__xam_xex_5(ctx, base);\n\t\treturn;\n\t}\n"}},
      {.name = "setjmp_and_longjmp",
       .build =
           [](EmissionImage& image) {
             image.words = {Bl(A(0), A(3)), Bl(A(1), A(4)), kBlr, kBlr, kBlr};
             // These calls are recognised by address: none is recorded on the caller. The context
             // is saved before ppc_setjmp and put back when the result is not zero, which is the
             // return caused by a longjmp; r3 receives the result last, so that restoring does not
             // overwrite it.
             image.config.setjmp_address = A(3);
             image.config.longjmp_address = A(4);
             image.function(A(0), 12);
             image.function(A(3), 4);
             image.function(A(4), 4);
           },
       .expected = {"\tZAV_FUNC_PROLOGUE();\n\tPPCContext env{};\n\tPPCRegister temp{};\n",
                    "\tctx.lr = 0x82000004;\n\tenv = ctx;\n\ttemp.s64 = ppc_setjmp(ctx.r3.u32);\n"
                    "\tif (temp.s64 != 0) ctx = env;\n\tctx.r3 = temp;\n",
                    "\tctx.lr = 0x82000008;\n\tppc_longjmp(ctx.r3.u32, ctx.r4.s32);\n"}},
      {.name = "register_helpers_are_dropped_with_local_registers",
       .build =
           [](EmissionImage& image) {
             image.words = {Bl(A(0), A(2)), kBlr, kBlr};
             image.config.non_volatile_as_local = true;
             FunctionNode& caller = image.function(A(0), 8);
             FunctionNode& helper = image.function(A(2), 4);
             // The name marks the function as a register helper. With the saved registers held in
             // locals its call is left out, but the link register is still written.
             helper.name = "__savegprlr_14";
             caller.addCall(A(0), &helper);
           },
       .expected = {"\t// bl 0x82000008\n\tctx.lr = 0x82000004;\n\t// blr \n"},
       .absent = {"__savegprlr_14(ctx"}},
      {.name = "callee_sharing_registers_sees_the_locals",
       .build =
           [](EmissionImage& image) {
             image.words = {Bl(A(0), A(6)), Bc(kIfTrue, Bit(0, 2), A(1), A(6)), kBctr, kBlr, kBlr, kBlr, kBlr};
             image.config.non_volatile_as_local = true;
             // A bl, a conditional tail call and a switch case all reach the shared function, and
             // each stores the locals in ctx first; the first two also show them being read back.
             // The order is r14, r20, f15, v70 whatever this list says.
             image.config.midasm_hook[A(0)] = {.name = "observe", .registers = {"r20", "r14", "v70", "f15"}};
             image.config.switch_tables[A(2)] = {A(2), 0, 14, {A(6)}};
             FunctionNode& caller = image.function(A(0), 16);
             FunctionNode& shared = image.function(A(6), 4);
             shared.share_registers = true;
             caller.addCall(A(0), &shared);
             caller.addTailCall(A(1), &shared);
           },
       .expected = {"\t// bl 0x82000018\n\tobserve(r20, r14, v70, f15);\n\tctx.lr = 0x82000004;\n"
                    "\tctx.r14 = r14;\n\tctx.r20 = r20;\n\tctx.f15 = f15;\n\tctx.v70 = v70;\n"
                    "\tsub_82000018(ctx, base);\n\tr14 = ctx.r14;\n\tr20 = ctx.r20;\n\tf15 = ctx.f15;\n\tv70 = ctx.v70;\n",
                    "\tif (ctx.cr0.eq) {\n\t\tctx.r14 = r14;\n\t\tctx.r20 = r20;\n\t\tctx.f15 = f15;\n\t\tctx.v70 = v70;\n"
                    "\t\tsub_82000018(ctx, base);\n\t\tr14 = ctx.r14;\n\t\tr20 = ctx.r20;\n\t\tf15 = ctx.f15;\n"
                    "\t\tv70 = ctx.v70;\n\t\treturn;\n\t}\n",
                    "\tswitch (r14.u32) {\n\tcase 0:\n\t\tctx.r14 = r14;\n", "\t\tsub_82000018(ctx, base);\n"}},
      {.name = "conditional_branches",
       .build =
           [](EmissionImage& image) {
             // The second and fourth words both aim at A(6), but only A(1) has a tail call
             // recorded. The record belongs to the branch address, so A(3) ends in ZAV_FATAL
             // although a function starts at its target.
             image.words = {Bc(kIfFalse, Bit(6, 2), A(0), A(5)), Bc(kIfTrue, Bit(0, 2), A(1), A(6)),
                            Bc(kIfTrue, Bit(1, 0), A(2), 0x82004000), Bc(kIfTrue, Bit(0, 1), A(3), A(6)),
                            Bc(kIfFalse, Bit(7, 3), A(4), A(5)), kBlr, kBlr};
             FunctionNode& caller = image.function(A(0), 24);
             caller.addTailCall(A(1), &image.function(A(6), 4));
           },
       .expected = {"\tif (!ctx.cr6.eq) goto loc_82000014;\n",
                    "\tif (ctx.cr0.eq) {\n\t\tsub_82000018(ctx, base);\n\t\treturn;\n\t}\n",
                    "\t// ERROR: conditional branch to unknown address 0x82004000\n"
                    "\tif (ctx.cr1.lt) ZAV_FATAL(\"Unresolved branch from 0x82000008 to 0x82004000\");\n",
                    "\tif (ctx.cr0.gt) ZAV_FATAL(\"Unresolved branch from 0x8200000C to 0x82000018\");\n",
                    "\tif (!ctx.cr7.so) goto loc_82000014;\n"}},
      {.name = "every_condition_bit",
       .build =
           [](EmissionImage& image) {
             // Bit numbers 0 to 3 stand for lt, gt, eq and so, each tested once true and once
             // false over the eight condition fields. The plain 7 is branch-if-false with a hint:
             // the comment shows bne+, while the C++ test is that of a bne.
             image.words = {Bc(kIfTrue, Bit(0, 2), A(0), A(8)),  Bc(7, Bit(1, 2), A(1), A(8)),
                            Bc(kIfTrue, Bit(2, 0), A(2), A(8)),  Bc(kIfFalse, Bit(3, 0), A(3), A(8)),
                            Bc(kIfTrue, Bit(4, 1), A(4), A(8)),  Bc(kIfFalse, Bit(5, 1), A(5), A(8)),
                            Bc(kIfTrue, Bit(6, 3), A(6), A(8)),  Bc(kIfFalse, Bit(7, 3), A(7), A(8)), kBlr};
             image.function(A(0), 36);
           },
       .expected = {"\t// beq 0x82000020\n\tif (ctx.cr0.eq) goto loc_82000020;\n",
                    "\t// bne+ cr1,0x82000020\n\tif (!ctx.cr1.eq) goto loc_82000020;\n",
                    "\tif (ctx.cr2.lt) goto loc_82000020;\n", "\tif (!ctx.cr3.lt) goto loc_82000020;\n",
                    "\tif (ctx.cr4.gt) goto loc_82000020;\n", "\tif (!ctx.cr5.gt) goto loc_82000020;\n",
                    "\tif (ctx.cr6.so) goto loc_82000020;\n", "\tif (!ctx.cr7.so) goto loc_82000020;\n"}},
      {.name = "conditional_returns",
       .build =
           [](EmissionImage& image) {
             // The same pattern as the scenario above, where a met condition gives a return in
             // place of a goto and needs no label.
             image.words = {Bclr(kIfTrue, Bit(0, 2)), Bclr(kIfFalse, Bit(1, 2)), Bclr(kIfTrue, Bit(2, 0)),
                            Bclr(kIfFalse, Bit(3, 0)), Bclr(kIfTrue, Bit(4, 1)), Bclr(kIfFalse, Bit(5, 1)),
                            Bclr(kIfTrue, Bit(6, 3)), Bclr(kIfFalse, Bit(7, 3)), kBlr};
             image.function(A(0), 36);
           },
       .expected = {"\tif (ctx.cr0.eq) return;\n", "\tif (!ctx.cr1.eq) return;\n", "\tif (ctx.cr2.lt) return;\n",
                    "\tif (!ctx.cr3.lt) return;\n", "\tif (ctx.cr4.gt) return;\n", "\tif (!ctx.cr5.gt) return;\n",
                    "\tif (ctx.cr6.so) return;\n", "\tif (!ctx.cr7.so) return;\n"}},
      {.name = "counter_branches",
       .build =
           [](EmissionImage& image) {
             // The counter is decremented as 64 bits and tested as its low 32, and the decrement
             // stands outside the if, so it happens whether or not the branch is taken. The
             // combined forms need both tests to hold: the fifth word jumps when ctr is not 0 and
             // cr2.eq is clear.
             image.words = {Bc(kDnz, 0, A(0), A(0)), Bc(kDz, 0, A(1), 0x82004000), Bclr(kDz, 0), Bclr(kDnz, 0),
                            Bc(kDnzf, Bit(2, 2), A(4), A(0)), Bc(kDnzt, Bit(3, 1), A(5), A(0)),
                            Bc(kDzf, Bit(4, 3), A(6), A(0)), kBlr};
             image.function(A(0), 32);
           },
       .expected = {"\t--ctx.ctr.u64;\n\tif (ctx.ctr.u32 != 0) goto loc_82000000;\n",
                    "\t--ctx.ctr.u64;\n\tif (ctx.ctr.u32 == 0) { /* branch to 0x82004000 outside function */ return; }\n",
                    "\t--ctx.ctr.u64;\n\tif (ctx.ctr.u32 == 0) return;\n",
                    "\t--ctx.ctr.u64;\n\tif (ctx.ctr.u32 != 0) return;\n",
                    "\t--ctx.ctr.u64;\n\tif (ctx.ctr.u32 != 0 && !ctx.cr2.eq) goto loc_82000000;\n",
                    "\t--ctx.ctr.u64;\n\tif (ctx.ctr.u32 != 0 && ctx.cr3.gt) goto loc_82000000;\n",
                    "\t--ctx.ctr.u64;\n\tif (ctx.ctr.u32 == 0 && !ctx.cr4.so) goto loc_82000000;\n"}},
      {.name = "indirect_calls",
       .build =
           [](EmissionImage& image) {
             // blrl both reads and replaces the link register, so the old value must be put aside
             // before the new one is written, or the call would go to 0x82000004.
             image.words = {kBlrl, kBctrl, Bcctr(kIfFalse, Bit(6, 2)), kBlr};
             image.config.ctr_as_local = true;
             image.function(A(0), 16);
           },
       .expected = {"\t{ auto old_lr = ctx.lr;\n\tctx.lr = 0x82000004;\n\tZAV_CALL_INDIRECT_FUNC(uint32_t(old_lr)); }\n",
                    "\tctx.lr = 0x82000008;\n\tZAV_CALL_INDIRECT_FUNC(ctr.u32);\n",
                    "\tif (!ctx.cr6.eq) {\n\t\tZAV_CALL_INDIRECT_FUNC(ctr.u32);\n\t\treturn;\n\t}\n"}},
      {.name = "skip_lr_writes_no_link_register",
       .build =
           [](EmissionImage& image) {
             image.words = {Bl(A(0), A(4)), kBlrl, kBctrl, kBlr, kBlr};
             // The old link value is still read for blrl; just the writes go. The absent text
             // "ctx.lr =" does not match "old_lr = ctx.lr;", where the equals sign comes first.
             image.config.skip_lr = true;
             FunctionNode& caller = image.function(A(0), 16);
             caller.addCall(A(0), &image.function(A(4), 4));
           },
       .expected = {"\t// bl 0x82000010\n\tsub_82000010(ctx, base);\n",
                    "\t{ auto old_lr = ctx.lr;\n\tZAV_CALL_INDIRECT_FUNC(uint32_t(old_lr)); }\n",
                    "\t// bctrl \n\tZAV_CALL_INDIRECT_FUNC(ctx.ctr.u32);\n"},
       .absent = {"ctx.lr ="}},
      {.name = "branch_to_a_word_outside_the_blocks",
       .build =
           [](EmissionImage& image) {
             image.words = {B(A(0), A(2)), Bc(kIfTrue, Bit(0, 2), A(1), A(2)), kBlr, Bc(kDnz, 0, A(3), A(2)), kBlr};
             // The blocks cover A(0) to A(1) and A(3) to A(4), so A(2) lies within the 20 bytes
             // but in no block. Its label is never written and a goto to it would not compile,
             // hence ZAV_FATAL for plain, conditional and counter branches alike.
             image.function(A(0), 20, {{A(0), 8}, {A(3), 8}}, FunctionAuthority::kPdata);
           },
       .expected = {"\tZAV_FATAL(\"Unresolved branch from 0x82000000 to 0x82000008\");\n",
                    "\tif (ctx.cr0.eq) ZAV_FATAL(\"Unresolved branch from 0x82000004 to 0x82000008\");\n",
                    "\tif (ctx.ctr.u32 != 0) ZAV_FATAL(\"Unresolved branch from 0x8200000C to 0x82000008\");\n"},
       .absent = {"loc_82000008"}},
      {.name = "scalar_instructions_with_every_register_local",
       .build =
           [](EmissionImage& image) {
             image.words = {0x7D805A15, 0x7DCF8114, 0x3D607FC8, 0x81CB0000, 0x9421FFF0, 0xFC0E782A, 0xFDC0001C,
                            0x7DC00026, 0x7DC81120, 0x7DA10164, 0x7DC000A6, 0x7DC10164, 0x7DCC42E6, 0x0FE00016,
                            0x7C8E7808, 0x7C0077EC, 0x7DEE8630, 0x55EE103A, 0x4CC00982, 0xFDFE758E, 0xFDC0048E,
                            0xBFA1FFF4, 0x7DCE7D6E, 0x7DCC5E2C, 0x7DC102A6, 0x7DC903A6, kBlr};
             image.config.cr_as_local = true;
             image.config.ctr_as_local = true;
             image.config.xer_as_local = true;
             image.config.non_argument_as_local = true;
             // Even with these options on, r13 remains ctx.r13, whereas r31 is a local. The
             // scratch variables temp and ea are declared after the register locals.
             image.config.non_volatile_as_local = true;
             // 27 is the number of words above; a word added there must be counted here, or the
             // function stops short of the end.
             image.function(A(0), 27 * 4);
           },
       .expected = {"\tPPCRegister ctr{};\n\tPPCXERRegister xer{};\n\tPPCCRRegister cr0{};\n",
                    "\tPPCRegister r0{};\n\tPPCRegister r11{};\n\tPPCRegister r12{};\n\tPPCRegister r14{};\n",
                    "\tPPCRegister f0{};\n\tPPCRegister f14{};\n",
                    "\tPPCRegister temp{};\n\tuint32_t ea{};\n",
                    "\t// lwz r14,0(r11)\n\tr14.u64 = ZAV_MM_LOAD_U32(r11.u32 + 0);\n",
                    "\tctx.msr = (ctx.r13.u32 & 0x8020) | (ctx.msr & ~0x8020);\n\tZAV_ENTER_GLOBAL_LOCK();\n",
                    "\tr14.u64 = ZAV_CHECK_GLOBAL_LOCK();\n", "\tZAV_LEAVE_GLOBAL_LOCK();\n",
                    "\tZAV_STORE_U32(ea + 8, r31.u32);\n", "\tctr.u64 = r14.u64;\n"}},
      {.name = "mixed_words",
       .build =
           [](EmissionImage& image) {
             // The 512 words are split into functions of 400 and 112, so random branches can cross
             // from one to the other or leave the image.
             image.words = MixedWords(512);
             image.config.cr_as_local = true;
             image.config.non_volatile_as_local = true;
             image.config.switch_tables[A(7)] = {A(7), 0, 20, {A(3), 0, A(600), A(100)}};
             FunctionNode& mixed = image.function(A(0), 400 * 4);
             FunctionNode& shared = image.function(A(400), 112 * 4);
             shared.share_registers = true;
             // Records 134 calls, at A(0), A(3) and so on up to A(399), whatever instruction
             // stands there, so a record may sit on a word that is no call.
             for (uint32_t k = 0; k < 400; k += 3) mixed.addCall(A(k), &shared);
           },
       .expected = {"DEFINE_ZAV_FUNC(sub_82000000) {"}},
  };
  return scenarios;
}

}  // namespace zav::codegen::testing_support
