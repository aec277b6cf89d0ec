/*
 * Turns each guest branch into C++ text: a goto when the target is a label in the same function, a
 * call followed by a return when control leaves for good, and a plain call when the branch links.
 * The row table pairs mnemonics with builders, many of them instances of a few templates that
 * differ in the tested bit or counter sense. Linking builders reset the tracked flush mode after a
 * call, because the callee may leave another one. Jump tables reach the bctr builder through the
 * context or the function's own list.
 */
#include "codegen/builders/control_flow.h"

#include <unordered_set>

#include "codegen/image/address_range.h"
#include "codegen/builders/helpers.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

using Kind = BranchTargetKind;

// The bits of a condition-register field, in their order within the field.
enum class CrBit { kLt, kGt, kEq, kSo };
// The order must match CrBit and the numbering of BI within a field, since the array is indexed
// both by the enum and by BI modulo 4.
constexpr std::string_view kBitNames[] = {"lt", "gt", "eq", "so"};

constexpr std::string_view BitName(CrBit bit) { return kBitNames[static_cast<size_t>(bit)]; }

// The condition bit BI as "<field>.<bit>".
std::string ConditionBit(const BuilderContext& c, uint32_t bi) {
  // BI 6 names field 6 / 4 = 1 and bit 6 % 4 = 2, which is eq.
  return fmt::format("{}.{}", c.cr(bi / 4), kBitNames[bi % 4]);
}

// What a counter branch tests once CTR is decremented.
enum class Counter { kZero, kNonZero };
constexpr std::string_view CounterCompare(Counter test) { return test == Counter::kZero ? "==" : "!="; }

std::string_view BaseName(const BuilderContext& c) { return ppc::BaseMnemonic(c.mnemonic()); }

// The return address is the next instruction: a call at 0x82001000 sets LR to 0x82001004. Nothing
// is written when the configuration skips LR.
void EmitLinkRegister(const BuilderContext& c) {
  if (!c.config().skip_lr) c.emitPieces("\tctx.lr = 0x", Hex{c.address + 4u}, ';');
}

bool InsideFunction(const BuilderContext& c, uint32_t target) {
  return RangeHolds(c.function->address, c.function->size, target);
}

// A branch to another function is a tail call, so the emitted call is followed by a return. No
// flush state needs resetting there, because no later code of this path runs.
bool build_b(BuilderContext& c) {
  const uint32_t target = c.operand(0);
  switch (c.classifyTarget(target, Kind::kInternalLabel)) {
    case Kind::kFunction:
    case Kind::kImport:
      c.emit_function_call(target);
      c.emit("\treturn;");
      break;
    case Kind::kUnknown:
      // An unclassified target is still treated as a label when it lies inside the function;
      // outside it, a warning is logged and a tail call is written.
      if (!InsideFunction(c, target)) {
        CG_LOG_WARN("Unresolved b target 0x{:08X} from 0x{:08X}", target, c.address);
        c.emit_function_call(target);
        c.emit("\treturn;");
        break;
      }
      [[fallthrough]];
    case Kind::kInternalLabel:
      c.emitGoto("\t", "", target);
      break;
  }
  return true;
}

// LR is set before the transfer so that the callee sees it. An unresolved target does not stop
// generation: the emitted code fails only if that call is reached.
bool build_bl(BuilderContext& c) {
  const uint32_t target = c.operand(0);
  EmitLinkRegister(c);
  switch (c.classifyTarget(target, Kind::kFunction)) {
    case Kind::kFunction:
    case Kind::kImport:
      c.emit_function_call(target);
      *c.flush_state = kFlushModeUnknown;
      break;
    case Kind::kUnknown:
      CG_LOG_ERROR("Unresolved bl target 0x{:08X} from 0x{:08X}", target, c.address);
      c.emit("\t// ERROR: unresolved bl target 0x{:08X}", target);
      c.emit("\tZAV_FATAL(\"Unresolved call from 0x{:08X} to 0x{:08X}\");", c.address, target);
      break;
    case Kind::kInternalLabel:
      c.emitGoto("\t", "", target);
      break;
  }
  return true;
}

bool build_blr(BuilderContext& c) {
  c.emitPieces("\treturn;");
  return true;
}

bool build_blrl(BuilderContext& c) {
  // The target is in LR, which the next line may overwrite, so it is saved first. The braces keep
  // old_lr local, letting one function hold several such calls.
  c.emit("\t{{ auto old_lr = ctx.lr;");
  EmitLinkRegister(c);
  c.emit("\tZAV_CALL_INDIRECT_FUNC(uint32_t(old_lr)); }}");
  *c.flush_state = kFlushModeUnknown;
  return true;
}

bool build_bctrl(BuilderContext& c) {
  EmitLinkRegister(c);
  c.emit("\tZAV_CALL_INDIRECT_FUNC({}.u32);", c.ctr());
  *c.flush_state = kFlushModeUnknown;
  return true;
}

// Calls through CTR and returns when eq is clear. The call sits on a path that ends in a return,
// so the fall-through path keeps its known flush mode.
bool build_bnectr(BuilderContext& c) {
  c.emit("\tif (!{}.eq) {{", c.cr(c.operand(0)));
  c.emit("\t\tZAV_CALL_INDIRECT_FUNC({}.u32);", c.ctr());
  c.emit("\t\treturn;");
  c.emit("\t}}");
  return true;
}

// A table already set in the context wins without an address check; otherwise the function's
// tables are searched for one that belongs to this bctr. Null means that no table is known.
const JumpTable* TableOf(const BuilderContext& c) {
  if (c.jump_table != nullptr) return c.jump_table;
  for (const JumpTable& table : c.function->jump_tables) {
    if (table.bctr_address == c.address) return &table;
  }
  return nullptr;
}

// Writes the body of one case. A null target traps, a label becomes a goto, and a function becomes
// a tail call whose return keeps control from running into the next case. Targets that cannot be
// resolved are logged now and fail when the case is reached.
void EmitSwitchCase(const BuilderContext& c, uint32_t target) {
  if (target == 0) {
    c.emit("\t\t__builtin_trap(); // ERROR - detected jump to null value");
    return;
  }
  switch (c.classifyTarget(target, Kind::kInternalLabel)) {
    case Kind::kInternalLabel:
      c.emitGoto("\t\t", "", target);
      break;
    case Kind::kFunction:
    case Kind::kImport:
      if (const FunctionNode* callee = c.functionAt(target)) {
        c.emitCallTo("\t\t", *callee);
      } else {
        CG_LOG_ERROR("Jump target 0x{:08X} classified as function but not in graph at bctr 0x{:08X}", target,
                     c.address);
        c.emit(
            "\t\tZAV_FATAL(\"Jump target 0x{:08X} classified as function but not in graph at bctr "
            "0x{:08X}\");",
            target, c.address);
      }
      c.emit("\t\treturn;");
      break;
    case Kind::kUnknown:
      CG_LOG_ERROR("Jump target 0x{:08X} unresolved at bctr 0x{:08X}", target, c.address);
      c.emit("\t\tZAV_FATAL(\"Jump target 0x{:08X} unresolved at bctr 0x{:08X}\");", target, c.address);
      break;
  }
}

// A table whose index register no longer holds the index at the bctr: one
// case per distinct target address in CTR, and the indirect call for any
// other address.
void EmitSwitchOnTarget(BuilderContext& c, const JumpTable& table) {
  c.emit("\tswitch ({}.u32) {{", c.ctr());
  std::unordered_set<uint32_t> written;
  for (const uint32_t target : table.targets) {
    // Repeated case values would not compile, and null targets are left to the default. Targets
    // 0x1000, 0x1010, 0x1000, 0 therefore give two cases.
    if (target == 0 || !written.insert(target).second) continue;
    c.emit("\tcase 0x{:X}:", target);
    EmitSwitchCase(c, target);
  }
  c.emit("\tdefault:");
  c.emit("\t\tZAV_CALL_INDIRECT_FUNC({}.u32);", c.ctr());
  c.emit("\t\treturn;");
  c.emit("\t}}");
}

bool build_bctr(BuilderContext& c) {
  const JumpTable* table = TableOf(c);
  // Without a table the branch is an indirect tail call on whatever CTR holds.
  if (table == nullptr) {
    c.emit("\tZAV_CALL_INDIRECT_FUNC({}.u32);", c.ctr());
    c.emit("\treturn;");
    return true;
  }
  if (table->by_target) {
    EmitSwitchOnTarget(c, *table);
    // The table is used up here; left set, it would be taken by a later bctr, as TableOf prefers
    // it.
    c.jump_table = nullptr;
    return true;
  }
  c.emit("\tswitch ({}.u32) {{", c.r(table->index_register));
  // Cases are slot numbers, so repeated targets are harmless: three slots give cases 0, 1 and 2
  // even if two share a target.
  for (size_t i = 0; i < table->targets.size(); ++i) {
    c.emit("\tcase {}:", i);
    EmitSwitchCase(c, table->targets[i]);
  }
  c.emit("\tdefault:");
  c.emit("\t\t__builtin_trap(); // Switch case out of range");
  c.emit("\t}}");
  c.jump_table = nullptr;
  return true;
}

// bdz, bdnz: decrement CTR, branch on its low word.
template <Counter kTest>
bool BuildCounterBranch(BuilderContext& c) {
  // The decrement precedes the test: CTR 1 becomes 0, so bdz branches and bdnz does not. A low
  // word of 0 wraps to 0xFFFFFFFF and counts as nonzero.
  c.emit("\t--{}.u64;", c.ctr());
  emitBranchWithBoundsCheck(c, c.operand(0), fmt::format("{}.u32 {} 0", c.ctr(), CounterCompare(kTest)),
                            BaseName(c));
  return true;
}

// bdzlr, bdnzlr.
template <Counter kTest>
bool BuildCounterReturn(BuilderContext& c) {
  c.emit("\t--{}.u64;", c.ctr());
  c.emit("\tif ({}.u32 {} 0) return;", c.ctr(), CounterCompare(kTest));
  return true;
}

// bdnzf, bdnzt, bdzf: the counter test and a condition bit.
template <Counter kTest, bool kBitSet>
bool BuildCounterConditionBranch(BuilderContext& c) {
  // A statement of its own, since CTR must drop even when the condition bit then prevents the
  // branch.
  c.emit("\t--{}.u64;", c.ctr());
  const std::string condition = fmt::format("{}.u32 {} 0 && {}{}", c.ctr(), CounterCompare(kTest),
                                            kBitSet ? "" : "!", ConditionBit(c, c.operand(0)));
  emitBranchWithBoundsCheck(c, c.operand(1), condition, BaseName(c));
  return true;
}

// The negated forms test that one bit is clear, so bge means "not lt" and is also taken after an
// unordered compare.
template <bool kNegate, CrBit kBit>
bool BuildConditionBranch(BuilderContext& c) {
  c.emit_conditional_branch(kNegate, BitName(kBit));
  return true;
}

template <bool kNegate, CrBit kBit>
bool BuildConditionalReturn(BuilderContext& c) {
  c.emit("\tif ({}{}.{}) return;", kNegate ? "!" : "", c.cr(c.operand(0)), BitName(kBit));
  return true;
}

constexpr BuilderRow kRows[] = {
    {"b", build_b},
    {"bl", build_bl},
    {"blr", build_blr},
    {"blrl", build_blrl},
    {"bctr", build_bctr},
    {"bctrl", build_bctrl},
    {"bnectr", build_bnectr},
    {"bdz", BuildCounterBranch<Counter::kZero>},
    {"bdzlr", BuildCounterReturn<Counter::kZero>},
    {"bdnzlr", BuildCounterReturn<Counter::kNonZero>},
    {"bdnz", BuildCounterBranch<Counter::kNonZero>},
    {"bdnzf", BuildCounterConditionBranch<Counter::kNonZero, false>},
    {"bdnzt", BuildCounterConditionBranch<Counter::kNonZero, true>},
    {"bdzf", BuildCounterConditionBranch<Counter::kZero, false>},
    {"beq", BuildConditionBranch<false, CrBit::kEq>},
    {"beqlr", BuildConditionalReturn<false, CrBit::kEq>},
    {"bne", BuildConditionBranch<true, CrBit::kEq>},
    {"bnelr", BuildConditionalReturn<true, CrBit::kEq>},
    {"blt", BuildConditionBranch<false, CrBit::kLt>},
    {"bltlr", BuildConditionalReturn<false, CrBit::kLt>},
    {"bge", BuildConditionBranch<true, CrBit::kLt>},
    {"bgelr", BuildConditionalReturn<true, CrBit::kLt>},
    {"bgt", BuildConditionBranch<false, CrBit::kGt>},
    {"bgtlr", BuildConditionalReturn<false, CrBit::kGt>},
    {"ble", BuildConditionBranch<true, CrBit::kGt>},
    {"blelr", BuildConditionalReturn<true, CrBit::kGt>},
    {"bso", BuildConditionBranch<false, CrBit::kSo>},
    {"bsolr", BuildConditionalReturn<false, CrBit::kSo>},
    {"bns", BuildConditionBranch<true, CrBit::kSo>},
    {"bnslr", BuildConditionalReturn<true, CrBit::kSo>},
};

}  // namespace

// The span refers to a table with static storage, so it stays valid for the whole run.
std::span<const BuilderRow> ControlFlowBuilders() { return kRows; }

}  // namespace zav::codegen
