/*
 * Each emitter writes one line that moves a value between memory and the register of operand 0,
 * through the member named by `view`. The D-form and X-form emitters pair their address text with
 * the device test of the same form.
 */
#include "codegen/builders/context.h"
#include "codegen/builders/memory_address.h"

// The line emitters of plain loads and stores and their choice between the
// memory macros and the device macros.
namespace zav::codegen {
namespace {

std::string Macro(std::string_view macro, bool device) { return device ? DeviceMacro(macro) : std::string(macro); }

}  // namespace

// The device test runs only when `mmio` is true; passing false keeps the plain macro.
void BuilderContext::emit_load(std::string_view macro, std::string_view view, bool mmio) const {
  emit("\t{}.{} = {}({});", r(operand(0)), view, Macro(macro, mmio && isMmioAccess()), DisplacementAddress(*this));
}

void BuilderContext::emit_load_indexed(std::string_view macro, std::string_view view, bool mmio) const {
  emit("\t{}.{} = {}({});", r(operand(0)), view, Macro(macro, mmio && isMmioAccessIndexed()),
       IndexedAddress(*this));
}

// The address comes before the value: operands 3, -8 and 1 give "macro(r1.u32 + -8, r3.view)" when
// both registers are locals.
void BuilderContext::emit_store(std::string_view macro, std::string_view view, bool mmio) const {
  emit("\t{}({}, {}.{});", Macro(macro, mmio && isMmioAccess()), DisplacementAddress(*this), r(operand(0)), view);
}

void BuilderContext::emit_store_indexed(std::string_view macro, std::string_view view, bool mmio) const {
  emit("\t{}({}, {}.{});", Macro(macro, mmio && isMmioAccessIndexed()), IndexedAddress(*this), r(operand(0)),
       view);
}

}  // namespace zav::codegen
