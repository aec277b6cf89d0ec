/*
 * Turns guest calls and single-bit branches into C++ statements. A call is first compared with the
 * configured longjmp and setjmp addresses, then resolved through the call edge recorded for this
 * instruction's address. A conditional branch is classified first: inside the function it becomes
 * a goto, outside it a guarded call followed by a return. Targets that cannot be resolved are
 * logged and become a ZAV_FATAL statement, so emission goes on and the failure shows only when
 * that path runs.
 */
#include <charconv>
#include <variant>

#include "codegen/builders/context.h"
#include "codegen/log_categories.h"
#include "zav/runtime/export_resolver.h"

// The statements that leave the straight line of a guest function: calls of
// other functions, imports and the guest's setjmp and longjmp, and branches
// on one condition-register bit.
namespace zav::codegen {
namespace {

// '@' and '.' cannot appear in a C++ identifier, so "mod.x@12" becomes "__imp__mod_x_12".
std::string MangledImportName(std::string_view name) {
  std::string call = "__imp__";
  for (char ch : name) call.push_back(ch == '@' || ch == '.' ? '_' : ch);
  return call;
}

// "module@ordinal" names the export the resolver knows under the module's
// name with ".xex" appended, or under the name as it is.
std::string ImportCallName(const EmitContext& emit_context, std::string_view name) {
  const size_t at = name.find('@');
  if (at == std::string_view::npos || emit_context.export_resolver == nullptr) return MangledImportName(name);
  const std::string_view digits = name.substr(at + 1);
  uint32_t ordinal = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ordinal);
  // The whole text after '@' must be a decimal number. The upper limit matters because of the
  // 16-bit cast below: 65537 would otherwise look up ordinal 1.
  if (error != std::errc() || end != digits.data() + digits.size() || ordinal > 0xFFFF) {
    return MangledImportName(name);
  }
  const std::string module(name.substr(0, at));
  const runtime::ExportResolver& resolver = *emit_context.export_resolver;
  const runtime::Export* found = resolver.GetExportByOrdinal(module + ".xex", static_cast<uint16_t>(ordinal));
  if (found == nullptr) found = resolver.GetExportByOrdinal(module, static_cast<uint16_t>(ordinal));
  return found != nullptr ? "__imp__" + found->name : MangledImportName(name);
}

bool IsRegisterHelper(std::string_view name) {
  return name.size() >= 6 && (name.starts_with("__rest") || name.starts_with("__save"));
}

// Null stands both for a target of another kind and for an empty node pointer, so callers go on to
// test for an import and end at the fatal statement.
const FunctionNode* NodeOf(const CallTarget& target) {
  FunctionNode* const* node = std::get_if<FunctionNode*>(&target);
  return node != nullptr ? *node : nullptr;
}

void EmitUnresolvedCall(const BuilderContext& c, uint32_t target) {
  c.emit("\tZAV_FATAL(\"Unresolved call from 0x{:08X} to 0x{:08X}\");", c.address, target);
}

// The context is saved before the guest's setjmp; when it returns a second
// time (through longjmp) the saved context comes back and r3 gets the value.
void EmitSetjmp(const BuilderContext& c) {
  c.emit("\t{} = ctx;", c.env());
  c.emit("\t{}.s64 = ppc_setjmp(ctx.r{}.u32);", c.temp(), 3);
  // On the first pass the value is 0 and the context stays as it is. After a longjmp with 5 the
  // saved context is restored and r3 then becomes 5; writing r3 before the restore would lose the
  // value.
  c.emit("\tif ({}.s64 != 0) ctx = {};", c.temp(), c.env());
  c.emit("\tctx.r{} = {};", 3, c.temp());
}

}  // namespace

void BuilderContext::emit_function_call(uint32_t target) const {
  const CodegenConfig& c = config();
  // An address of 0 means the setting is absent, so a call to 0 is not mistaken for it. These
  // tests precede the edge lookup because the two helpers need no call edge.
  if (c.longjmp_address != 0 && target == c.longjmp_address) {
    emit("\tppc_longjmp(ctx.r{}.u32, ctx.r{}.s32);", 3, 4);
    return;
  }
  if (c.setjmp_address != 0 && target == c.setjmp_address) {
    EmitSetjmp(*this);
    return;
  }
  const CallTarget* edge = findCallTarget(address);
  if (edge == nullptr) {
    CG_LOG_ERROR("Unresolved function 0x{:08X} from 0x{:08X} (no CallTarget in FunctionNode)", target,
                 address);
    emit("\t// FATAL: unresolved function 0x{:08X} (no CallTarget in FunctionNode)", target);
    EmitUnresolvedCall(*this, target);
    return;
  }
  if (const FunctionNode* callee = NodeOf(*edge)) {
    // With non-volatile registers configured as locals, a call to a save or restore helper yields
    // no text at all, and the helper's name is not recorded as referenced.
    if (c.non_volatile_as_local && IsRegisterHelper(callee->name)) return;
    emitCallTo("\t", *callee);
    return;
  }
  if (const ImportCallTarget* import = std::get_if<ImportCallTarget>(edge)) {
    const std::string name = ImportCallName(*emit_context, import->name);
    reference(name);
    emit("\t{}(ctx, base);", name);
    return;
  }
  CG_LOG_ERROR("Unresolved function 0x{:08X} from 0x{:08X}", target, address);
  emit("\t// FATAL: unresolved function 0x{:08X}", target);
  EmitUnresolvedCall(*this, target);
}

void BuilderContext::emit_conditional_branch(bool negate, std::string_view bit) const {
  const uint32_t target = operand(1);
  // Passing kInternalLabel makes a conditional branch to the function's own entry a goto, hence a
  // loop, instead of a recursive call.
  const BranchTargetKind kind = classifyTarget(target, BranchTargetKind::kInternalLabel);
  // For condition field 6 and bit "eq" this gives "ctx.cr6.eq", or "!ctx.cr6.eq" when negated;
  // with condition fields as locals the "ctx." goes away.
  const std::string condition = fmt::format("{}{}.{}", negate ? "!" : "", cr(operand(0)), bit);
  const auto guarded_fatal = [&] {
    emit("\tif ({}) ZAV_FATAL(\"Unresolved branch from 0x{:08X} to 0x{:08X}\");", condition, address, target);
  };
  // The branch does not come back to this function, so the call must be followed by a return under
  // the same guard. When the condition is false, control falls through to the next instruction's
  // text.
  const auto tail_call = [&](auto&& call) {
    emit("\tif ({}) {{", condition);
    call();
    emit("\t\treturn;");
    emit("\t}}");
  };
  switch (kind) {
    case BranchTargetKind::kInternalLabel:
      emitGoto("\t", condition, target);
      return;
    case BranchTargetKind::kUnknown:
      CG_LOG_ERROR("Unresolved conditional branch to 0x{:08X} from 0x{:08X}", target, address);
      emit("\t// ERROR: conditional branch to unknown address 0x{:08X}", target);
      guarded_fatal();
      return;
    case BranchTargetKind::kFunction:
    case BranchTargetKind::kImport:
      break;
  }
  // Only targets outside the function get here. The classification says what lies at the target,
  // but the callee itself comes from the edge recorded for this branch.
  const CallTarget* edge = findCallTarget(address);
  if (edge == nullptr) {
    CG_LOG_ERROR("Unresolved conditional branch to 0x{:08X} from 0x{:08X} (no CallTarget)", target, address);
    guarded_fatal();
  } else if (const FunctionNode* callee = NodeOf(*edge)) {
    tail_call([&] { emitCallTo("\t\t", *callee); });
  } else if (const ImportCallTarget* import = std::get_if<ImportCallTarget>(edge)) {
    const std::string name = MangledImportName(import->name);
    reference(name);
    tail_call([&] { emit("\t\t{}(ctx, base);", name); });
  } else {
    CG_LOG_ERROR("Unresolved conditional branch to 0x{:08X} from 0x{:08X}", target, address);
    guarded_fatal();
  }
}

}  // namespace zav::codegen
