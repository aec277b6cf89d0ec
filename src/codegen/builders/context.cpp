/*
 * Supplies the shared queries and line writers that instruction builders call through
 * BuilderContext. Text getters return either a local's name or a context field and record each
 * local in the usage flags, from which the function's head is declared and the register transfers
 * around calls are chosen. Branch queries use the function's own range when they can and otherwise
 * ask the graph index or the graph. Output is appended in call order, so a getter's flag must be
 * set before anything that reads the flags runs.
 */
#include "codegen/builders/context.h"

#include "codegen/image/address_range.h"
#include "codegen/image/binary_view.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/graph/graph_index.h"
#include "codegen/log_categories.h"

namespace zav::codegen {
namespace {

constexpr uint32_t kEieio = 0x7C0006AC;

// The flag is raised only when the local name is handed out; a context field needs no declaration.
// Callers must therefore use the returned text, or the head declares a local that nothing names.
std::string_view FieldText(bool local, bool& used, std::string_view local_text,
                           std::string_view context_text) {
  if (!local) return context_text;
  used = true;
  return local_text;
}

// Reads a big-endian word byte by byte, so the result does not depend on the host's byte order.
// When `found` comes back false the returned 0 is no guest word.
uint32_t GuestWordAt(const BinaryView& view, uint32_t address, bool& found) {
  const BinaryView::Section* section = view.findSection(address);
  // The size test comes first so that size - 4 cannot go below zero. In an 8-byte section offset 4
  // passes and offset 5 fails, because its word would run past the end.
  found = section != nullptr && section->size >= 4 && address - section->address <= section->size - 4;
  if (!found) return 0;
  const uint8_t* p = section->data + (address - section->address);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The bound keeps the shift inside the 32-bit mask; a larger operand value counts as unmarked.
bool Marked(uint32_t mask, uint32_t gpr) { return gpr < 32 && (mask >> gpr & 1) != 0; }

// The word after an access is looked at only when it belongs to the function.
bool NextWordIsEieio(const BuilderContext& c) {
  const uint32_t next = c.address + 4;
  if (next >= uint32_t(c.function->address + c.function->size)) return false;
  bool found = false;
  const uint32_t word = GuestWordAt(*c.emit_context->view, next, found);
  return found && word == kEieio;
}

}  // namespace

std::string_view BuilderContext::ctr() const {
  return FieldText(config().ctr_as_local, usage->ctr, "ctr", "ctx.ctr");
}

std::string_view BuilderContext::xer() const {
  return FieldText(config().xer_as_local, usage->xer, "xer", "ctx.xer");
}

std::string_view BuilderContext::reserved() const {
  return FieldText(config().reserved_as_local, usage->reserved, "reserved", "ctx.reserved");
}

std::string_view BuilderContext::temp() const {
  usage->temp = true;
  return "temp";
}

std::string_view BuilderContext::vTemp() const {
  usage->vTemp = true;
  return "vTemp";
}

std::string_view BuilderContext::env() const {
  usage->env = true;
  return "env";
}

std::string_view BuilderContext::ea() const {
  usage->ea = true;
  return "ea";
}

const FunctionGraph& BuilderContext::graph() const { return emit_context->context->graph; }

BranchTargetKind BuilderContext::classifyTarget(uint32_t target, BranchTargetKind self_kind) const {
  // The graph would find this function as the one containing the branch,
  // and no other function's entry inside its range.
  const FunctionNode& own = *function;
  // Being in the range is not enough: contains() decides whether the function really holds an
  // address, so a target in a gap of the range is unknown and gets no label. `self_kind` lets the
  // caller say whether a branch to the entry is a loop or a call.
  if (owns_range && RangeHolds(own.address, own.size, target) && own.contains(address)) {
    if (target == own.address) return self_kind;
    return own.contains(target) ? BranchTargetKind::kInternalLabel : BranchTargetKind::kUnknown;
  }
  if (emit_context->graph_index != nullptr) {
    return emit_context->graph_index->classifyBranchTarget(target, address, self_kind);
  }
  return graph().classifyBranchTarget(target, address, self_kind);
}

const FunctionNode* BuilderContext::functionAt(uint32_t entry) const {
  if (emit_context->graph_index != nullptr) return emit_context->graph_index->getFunction(entry);
  return graph().getFunction(entry);
}

bool BuilderContext::isMmioAccess() const {
  return NextWordIsEieio(*this) || Marked(usage->mmio_base_mask, operand(2));
}

bool BuilderContext::isMmioAccessIndexed() const {
  return NextWordIsEieio(*this) || Marked(usage->mmio_base_mask, operand(1)) ||
         Marked(usage->mmio_base_mask, operand(2));
}

const CallTarget* BuilderContext::findCallTarget(uint32_t from) const {
  // Calls are searched before tail calls and the first match wins. The returned pointer refers
  // into the function's own edge list, so it lasts only as long as that list is unchanged.
  for (const auto* edges : {&function->calls, &function->tail_calls}) {
    for (const CallEdge& edge : *edges) {
      if (edge.from == from) return &edge.target;
    }
  }
  return nullptr;
}

bool BuilderContext::hasLabel(uint32_t target) const { return labels != nullptr && labels->contains(target); }

void BuilderContext::emitGoto(std::string_view indent, std::string_view condition, uint32_t target) const {
  if (hasLabel(target)) {
    if (condition.empty()) {
      emitPieces(indent, "goto loc_", Hex{target}, ';');
    } else {
      emitPieces(indent, "if (", condition, ") goto loc_", Hex{target}, ';');
    }
    return;
  }
  // A goto to a label that is never written would not compile. The failure is logged now and moved
  // into the generated code, where it fires only if the branch is taken.
  CG_LOG_ERROR("Branch at 0x{:08X} to 0x{:08X} lands on no instruction of function 0x{:08X}", address, target,
               function->address);
  if (condition.empty()) {
    emit("{}ZAV_FATAL(\"Unresolved branch from 0x{:08X} to 0x{:08X}\");", indent, address, target);
  } else {
    emit("{}if ({}) ZAV_FATAL(\"Unresolved branch from 0x{:08X} to 0x{:08X}\");", indent, condition, address,
         target);
  }
}

bool BuilderContext::hasNonVolatileLocals() const {
  return config().non_volatile_as_local && !function->share_registers;
}

void BuilderContext::emitLocalsTransfer(std::string_view indent, bool reload) const {
  const auto transfer = [&](std::string_view name, uint32_t n) {
    if (reload) {
      emit("{}{}{} = ctx.{}{};", indent, name, n, name, n);
    } else {
      emit("{}ctx.{}{} = {}{};", indent, name, n, name, n);
    }
  };
  // Numbering starts at 14 because lower registers are never non-volatile locals. The usage flag
  // is set only for a register that was named as a local, so context-only registers produce no
  // line.
  for (uint32_t n = 14; n < 32; ++n) {
    if (usage->r[n]) transfer("r", n);
  }
  for (uint32_t n = 14; n < 32; ++n) {
    if (usage->f[n]) transfer("f", n);
  }
  for (uint32_t n = 14; n < 128; ++n) {
    // Vector registers 32 to 63 are left out: they become locals through the non-argument setting,
    // not the non-volatile one, and so are not part of this transfer.
    if (usage->v[n] && (n < 32 || n >= 64)) transfer("v", n);
  }
}

void BuilderContext::emitCallTo(std::string_view indent, const FunctionNode& callee) const {
  // A transfer is needed only when the callee works on the context while this function holds
  // locals. With r31 in use the lines are "ctx.r31 = r31;", the call, then "r31 = ctx.r31;". Both
  // passes must see the same usage flags, so nothing between them may name a new register.
  const bool transfer = callee.share_registers && hasNonVolatileLocals();
  if (transfer) emitLocalsTransfer(indent, false);
  const std::string name = EmittedName(callee, *emit_context);
  reference(name);
  emit("{}{}(ctx, base);", indent, name);
  if (transfer) emitLocalsTransfer(indent, true);
}

void BuilderContext::reference(const std::string& name) const {
  if (emit_context->referenced_functions != nullptr) emit_context->referenced_functions->insert(name);
}

}  // namespace zav::codegen
