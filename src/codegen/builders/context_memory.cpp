/*
 * Writes one line for each general-register load or store, assembled from pieces instead of a
 * format string. The four emitters differ in direction and address form, and each pairs its
 * address writer with the matching device test. Register and address pieces produce their text
 * while the line is being appended.
 */
#include "codegen/builders/context.h"
#include "codegen/builders/memory_address.h"

// The line emitters of plain loads and stores and their choice between the
// memory macros and the device macros.
namespace zav::codegen {
namespace {

// The macro, or its device form (kept in `device_form`) when `device`.
std::string_view Macro(std::string_view macro, bool device, std::string& device_form) {
  if (!device) return macro;
  // The returned view points into the caller's string, which must outlive the line being written;
  // that is why each emitter declares it first.
  device_form = DeviceMacro(macro);
  return device_form;
}

}  // namespace

void BuilderContext::emit_load(std::string_view macro, std::string_view view, bool mmio) const {
  std::string device_form;
  // With `mmio` false the device test is skipped and the plain macro is used even if an eieio
  // follows.
  const std::string_view used = Macro(macro, mmio && isMmioAccess(), device_form);
  emitPieces('\t', GprText{this, operand(0)}, '.', view, " = ", used, '(', AddressText{this, AppendDisplacementAddress},
             ");");
}

void BuilderContext::emit_load_indexed(std::string_view macro, std::string_view view, bool mmio) const {
  std::string device_form;
  const std::string_view used = Macro(macro, mmio && isMmioAccessIndexed(), device_form);
  emitPieces('\t', GprText{this, operand(0)}, '.', view, " = ", used, '(', AddressText{this, AppendIndexedAddress},
             ");");
}

void BuilderContext::emit_store(std::string_view macro, std::string_view view, bool mmio) const {
  std::string device_form;
  const std::string_view used = Macro(macro, mmio && isMmioAccess(), device_form);
  // A store passes the address first and the value second, so a word store of r3 ends in ",
  // ctx.r3.u32);".
  emitPieces('\t', used, '(', AddressText{this, AppendDisplacementAddress}, ", ", GprText{this, operand(0)}, '.', view,
             ");");
}

void BuilderContext::emit_store_indexed(std::string_view macro, std::string_view view, bool mmio) const {
  std::string device_form;
  const std::string_view used = Macro(macro, mmio && isMmioAccessIndexed(), device_form);
  emitPieces('\t', used, '(', AddressText{this, AppendIndexedAddress}, ", ", GprText{this, operand(0)}, '.', view,
             ");");
}

}  // namespace zav::codegen
