#include <climits>
#include <cstdlib>

#include "codegen/builders/context.h"

// The host's denormal flush mode, switched only when it changes, and the
// calls of host hooks configured at guest instructions.
namespace zav::codegen {
namespace {

// The register number in a hook's register text from `position` on, read
// like atoi; a number that does not fit stays out of every register range.
uint32_t RegisterNumber(const std::string& text, size_t position) {
  if (position >= text.size()) return 0;
  const long value = std::strtol(text.c_str() + position, nullptr, 10);
  return value < 0 || value > long(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(value);
}

// The argument a hook receives for one register text; empty for a text
// that names no register.
std::string HookArgument(const BuilderContext& c, const std::string& text) {
  switch (text.empty() ? '\0' : text.front()) {
    case 'c':
      return text == "ctr" ? std::string(c.ctr()) : c.cr(RegisterNumber(text, 2));
    case 'f':
      return text == "fpscr" ? "ctx.fpscr" : c.f(RegisterNumber(text, 1));
    case 'r':
      return text == "reserved" ? std::string(c.reserved()) : c.r(RegisterNumber(text, 1));
    case 'v':
      return c.v(RegisterNumber(text, 1));
    case 'x':
      return std::string(c.xer());
    default:
      return {};
  }
}

bool IsConditional(const MidAsmHook& hook) {
  return hook.return_on_true || hook.return_on_false || hook.jump_address_on_true != 0 ||
         hook.jump_address_on_false != 0;
}

// The statement of one outcome: a return, a jump, or nothing.
void EmitOutcome(const BuilderContext& c, std::string_view indent, bool return_, uint32_t jump) {
  if (return_) {
    c.emit("{}return;", indent);
  } else if (jump != 0) {
    c.emitGoto(indent, "", jump);
  }
}

}  // namespace

void BuilderContext::emit_flush_mode(bool enable) const {
  const uint32_t wanted = enable ? kFlushModeEnabled : kFlushModeDisabled;
  if (*flush_state == wanted) return;
  emit("\tctx.fpscr.{}FlushMode{}();", enable ? "enable" : "disable",
       *flush_state == kFlushModeUnknown ? "" : "Unconditional");
  *flush_state = wanted;
}

bool BuilderContext::hasMidasmHook() const { return config().midasm_hook.contains(address); }

void BuilderContext::emit_midasm_hook() const {
  const auto found = config().midasm_hook.find(address);
  if (found == config().midasm_hook.end()) return;
  const MidAsmHook& hook = found->second;
  const bool conditional = IsConditional(hook);
  std::string line = fmt::format("\t{}{}(", conditional ? "if (" : "", hook.name);
  for (const std::string& text : hook.registers) {
    const std::string argument = HookArgument(*this, text);
    if (argument.empty()) continue;
    if (line.back() != '(') line += ", ";
    line += argument;
  }
  if (!conditional) {
    emit("{});", line);
    EmitOutcome(*this, "\t", hook.return_, hook.jump_address);
    return;
  }
  emit("{})) {{", line);
  EmitOutcome(*this, "\t\t", hook.return_on_true, hook.jump_address_on_true);
  emit("\t}}");
  emit("\telse {{");
  EmitOutcome(*this, "\t\t", hook.return_on_false, hook.jump_address_on_false);
  emit("\t}}");
}

}  // namespace zav::codegen
