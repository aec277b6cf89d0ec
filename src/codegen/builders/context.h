#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "codegen/image/address_set.h"
#include "codegen/config/config.h"
#include "codegen/emit/emit_context.h"
#include "codegen/graph/function_graph.h"
#include "codegen/graph/jump_table.h"
#include "codegen/builders/line_format.h"
#include "codegen/builders/register_names.h"
#include "codegen/isa/ppc_disassembler.h"

namespace zav::codegen {

// The locals one emitted function names; its head declares exactly these.
// Flags only go from false to true while a function is emitted.
struct LocalsUsage {
  bool ctr = false;
  bool xer = false;
  bool reserved = false;
  std::array<bool, 8> cr{};
  std::array<bool, 32> r{};
  std::array<bool, 32> f{};
  std::array<bool, 128> v{};
  bool env = false;
  bool temp = false;
  bool vTemp = false;
  bool ea = false;
  uint32_t mmio_base_mask = 0;  // bit n: GPR n holds the base of a device region
};

// A number that BuilderContext::emitPieces writes in upper-case
// hexadecimal, as "{:X}" does.
struct Hex {
  uint64_t value;
};

inline void AppendPiece(std::string& out, std::string_view text) { out += text; }
inline void AppendPiece(std::string& out, const char* text) { out += std::string_view(text); }
inline void AppendPiece(std::string& out, char c) { out += c; }
inline void AppendPiece(std::string& out, int32_t value) {
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof(digits), value).ptr);
}
inline void AppendPiece(std::string& out, uint32_t value) {
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof(digits), value).ptr);
}
inline void AppendPiece(std::string& out, Hex hex) {
  char digits[16];
  char* const end = std::to_chars(digits, digits + sizeof(digits), hex.value, 16).ptr;
  for (char* p = digits; p != end; ++p) {
    if (*p >= 'a') *p = static_cast<char>(*p - 'a' + 'A');
  }
  out.append(digits, end);
}
template <line_format::SelfAppending T>
void AppendPiece(std::string& out, const T& value) {
  value.appendTo(out);
}

// Flush-mode states of BuilderContext::flush_state.
inline constexpr uint32_t kFlushModeUnknown = 0;
inline constexpr uint32_t kFlushModeDisabled = 1;
inline constexpr uint32_t kFlushModeEnabled = 2;

// What one instruction builder sees of the instruction it translates, and
// where it writes. Function emission fills one per instruction; it owns
// nothing.
struct BuilderContext {
  std::string* out = nullptr;  // the function body; builders only append
  const EmitContext* emit_context = nullptr;
  const FunctionNode* function = nullptr;
  const ppc::PpcDecoded* insn = nullptr;
  uint32_t address = 0;
  const uint8_t* raw = nullptr;  // the instruction word in the view, big-endian
  LocalsUsage* usage = nullptr;
  uint32_t* flush_state = nullptr;
  const JumpTable* jump_table = nullptr;  // pending for a configured switch; bctr clears it
  // The addresses that get a label in this function's text.
  const AddressSet* labels = nullptr;
  // Set by function emission when the function is the graph's node at its
  // address and no other function starts inside its range: a branch target
  // inside the range is then classified without asking the graph.
  bool owns_range = false;

  // Register texts: the local's name (its use recorded) or the context field.
  std::string r(uint32_t n) const;
  std::string f(uint32_t n) const;
  std::string v(uint32_t n) const;
  std::string cr(uint32_t n) const;
  // The same texts as views into the tables made at compile time, for the
  // numbers they hold (r and f below 32, v below 128, cr below 8).
  std::string_view rView(uint32_t n) const;
  std::string_view fView(uint32_t n) const;
  std::string_view vView(uint32_t n) const;
  std::string_view crView(uint32_t n) const;
  std::string_view ctr() const;
  std::string_view xer() const;
  std::string_view reserved() const;
  std::string_view temp() const;
  std::string_view vTemp() const;
  std::string_view env() const;
  std::string_view ea() const;

  const CodegenConfig& config() const { return *emit_context->config; }
  const FunctionGraph& graph() const;
  // FunctionGraph::classifyBranchTarget for a branch of this instruction,
  // and FunctionGraph::getFunction.
  BranchTargetKind classifyTarget(uint32_t target, BranchTargetKind self_kind) const;
  const FunctionNode* functionAt(uint32_t entry) const;
  uint32_t operand(size_t n) const { return insn->operands[n]; }
  std::string_view mnemonic() const { return insn->entry->mnemonic; }
  // Record forms ("add.", "vcmpeqfp.") carry a full stop in their mnemonic.
  bool isRecordForm() const { return std::strchr(insn->entry->mnemonic, '.') != nullptr; }

  // Device access tests of D-form and X-form loads and stores.
  bool isMmioAccess() const;
  bool isMmioAccessIndexed() const;

  // The target of this function's call edge (else tail-call edge) from the
  // branch at `from`; null when there is none.
  const CallTarget* findCallTarget(uint32_t from) const;

  // Whether function emission writes the label loc_<target>.
  bool hasLabel(uint32_t target) const;

  // Formats one line into the body, as fmt::format writes it, and ends it
  // with a newline.
  template <typename... Args>
  void emit(fmt::format_string<Args...> format, Args&&... args) const {
    line_format::AppendLine(*out, format, std::forward<Args>(args)...);
  }

  // Appends one line made of the pieces in order (texts, characters,
  // numbers in decimal, Hex numbers, values that append themselves), then a
  // newline: the lines of the most frequent instructions, written without
  // reading a format text.
  template <typename... Pieces>
  void emitPieces(const Pieces&... pieces) const {
    (AppendPiece(*out, pieces), ...);
    out->push_back('\n');
  }

  // "goto loc_T;", guarded by `condition` unless it is empty. A target that
  // gets no label becomes a fatal statement under the same guard.
  void emitGoto(std::string_view indent, std::string_view condition, uint32_t target) const;

  // A call statement of a graph function. Non-volatile locals that a callee
  // sharing the caller's registers reads from the context are stored before
  // it and reloaded after it.
  void emitCallTo(std::string_view indent, const FunctionNode& callee) const;
  // Stores the non-volatile locals used so far into the context (the reload
  // when `reload`).
  void emitLocalsTransfer(std::string_view indent, bool reload) const;
  // Whether this function keeps non-volatile registers as locals.
  bool hasNonVolatileLocals() const;

  // D-form (displacement, base in operand 2) and X-form (RA, RB) loads and
  // stores of operand 0's register view through a memory macro such as
  // "ZAV_LOAD_U32"; with `mmio` set, an access that tests as a device access
  // uses the macro's ZAV_MM_ form instead.
  void emit_load(std::string_view macro, std::string_view view, bool mmio) const;
  void emit_load_indexed(std::string_view macro, std::string_view view, bool mmio) const;
  void emit_store(std::string_view macro, std::string_view view, bool mmio) const;
  void emit_store_indexed(std::string_view macro, std::string_view view, bool mmio) const;

  void emit_function_call(uint32_t target) const;
  void emit_conditional_branch(bool negate, std::string_view bit) const;
  void emit_flush_mode(bool enable) const;
  bool hasMidasmHook() const;
  void emit_midasm_hook() const;

  // Vector statements over operands 0 (vD), 1 (vA) and 2 (vB); the shift
  // block masks each count of vB with `mask`.
  void emit_vector_float_op(std::string_view op) const;
  void emit_vector_float_expr(std::string_view expr) const;
  void emit_vector_int_op(std::string_view op, std::string_view view) const;
  void emit_vector_int_op_swapped(std::string_view op, std::string_view view) const;
  void emit_vector_shift(std::string_view op, std::string_view lane, uint32_t mask) const;

  // Reservation lines over operands 0 (RT or RS), 1 (RA, 0 for none) and 2
  // (RB), and the address lines of the vector loads and stores; an empty
  // mask leaves the address unaligned.
  void emitLoadReserved(std::string_view type, std::string_view swap, std::string_view view) const;
  void emitStoreConditional(std::string_view type, std::string_view swap, std::string_view view) const;
  void emitVectorAlignedAddress(std::string_view mask) const;
  void emitIndexedAddress() const;

  // Adds a name to the emit context's set of referenced functions.
  void reference(const std::string& name) const;
};

// The type of every instruction builder; true means translated.
using InstructionBuilder = bool(BuilderContext&);

// The text of GPR n as BuilderContext::r gives it, as a piece of
// BuilderContext::emitPieces.
struct GprText {
  const BuilderContext* context;
  uint32_t n;

  void appendTo(std::string& out) const {
    if (n < 32) {
      out += context->rView(n);
    } else {
      out += context->r(n);
    }
  }
};

namespace register_names {

// The local's name with its use recorded when the register is a local, else
// the context field; `n` is below N.
template <size_t N>
std::string_view View(const std::array<Name, N>& locals, const std::array<Name, N>& contexts, uint32_t n, bool local,
                      std::array<bool, N>& used) {
  if (!local) return contexts[n].view();
  used[n] = true;
  return locals[n].view();
}

}  // namespace register_names

inline std::string_view BuilderContext::rView(uint32_t n) const {
  const CodegenConfig& c = config();
  const bool local = (c.non_argument_as_local && (n == 0 || n == 2 || n == 11 || n == 12)) ||
                     (c.non_volatile_as_local && n >= 14 && !function->share_registers);
  return register_names::View(register_names::kGprLocal, register_names::kGprContext, n, local, usage->r);
}

inline std::string_view BuilderContext::fView(uint32_t n) const {
  const CodegenConfig& c = config();
  const bool local = (c.non_argument_as_local && n == 0) ||
                     (c.non_volatile_as_local && n >= 14 && !function->share_registers);
  return register_names::View(register_names::kFprLocal, register_names::kFprContext, n, local, usage->f);
}

inline std::string_view BuilderContext::vView(uint32_t n) const {
  const CodegenConfig& c = config();
  const bool local =
      (c.non_argument_as_local && n >= 32 && n <= 63) ||
      (c.non_volatile_as_local && !function->share_registers && ((n >= 14 && n <= 31) || n >= 64));
  return register_names::View(register_names::kVectorLocal, register_names::kVectorContext, n, local, usage->v);
}

inline std::string_view BuilderContext::crView(uint32_t n) const {
  return register_names::View(register_names::kCrLocal, register_names::kCrContext, n, config().cr_as_local,
                              usage->cr);
}

// A number the tables do not hold is never a local.
inline std::string BuilderContext::r(uint32_t n) const {
  return n < 32 ? std::string(rView(n)) : fmt::format("ctx.r{}", n);
}

inline std::string BuilderContext::f(uint32_t n) const {
  return n < 32 ? std::string(fView(n)) : fmt::format("ctx.f{}", n);
}

inline std::string BuilderContext::v(uint32_t n) const {
  return n < 128 ? std::string(vView(n)) : fmt::format("ctx.v{}", n);
}

inline std::string BuilderContext::cr(uint32_t n) const {
  return n < 8 ? std::string(crView(n)) : fmt::format("ctx.cr{}", n);
}

}  // namespace zav::codegen
