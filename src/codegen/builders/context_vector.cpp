/*
 * These members write one host statement per guest vector instruction: they load the source
 * registers, apply an intrinsic named by the caller and store into the register of operand 0.
 * Integer forms share one emitter that takes the operand order as an argument. Float forms take
 * either an intrinsic name or a whole expression, and shifts emit a small block of their own.
 */
#include "codegen/builders/context.h"
#include "codegen/builders/vector_lines.h"

namespace zav::codegen {

namespace vector_lines {

void EmitStoredIntCall(const BuilderContext& c, std::string_view function, std::string_view store_view,
                       std::string_view load_view, size_t first, size_t second) {
  c.emit("\tsimde_mm_store_si128((simde__m128i*){}.{}, {}(simde_mm_load_si128((simde__m128i*){}.{}), "
         "simde_mm_load_si128((simde__m128i*){}.{})));",
         V(c, 0), store_view, function, V(c, first), load_view, V(c, second), load_view);
}

}  // namespace vector_lines

using vector_lines::V;

void BuilderContext::emit_vector_float_op(std::string_view op) const {
  emit("\tsimde_mm_store_ps({}.f32, simde_mm_{}_ps(simde_mm_load_ps({}.f32), simde_mm_load_ps({}.f32)));", V(*this, 0),
       op, V(*this, 1), V(*this, 2));
}

// Each "{vA}" in the expression becomes the text of operand 1. The search resumes after the
// inserted text, so a replacement is not scanned again.
void BuilderContext::emit_vector_float_expr(std::string_view expr) const {
  constexpr std::string_view kSource = "{vA}";
  std::string text(expr);
  const std::string source = V(*this, 1);
  for (size_t at = text.find(kSource); at != std::string::npos; at = text.find(kSource, at + source.size())) {
    text.replace(at, kSource.size(), source);
  }
  emit("\tsimde_mm_store_ps({}.f32, {});", V(*this, 0), text);
}

void BuilderContext::emit_vector_int_op(std::string_view op, std::string_view view) const {
  vector_lines::EmitStoredIntCall(*this, fmt::format("simde_mm_{}", op), view, view, 1, 2);
}

// For intrinsics whose operand order is the reverse of the instruction's: operand 2 goes first.
void BuilderContext::emit_vector_int_op_swapped(std::string_view op, std::string_view view) const {
  vector_lines::EmitStoredIntCall(*this, fmt::format("simde_mm_{}", op), view, view, 2, 1);
}

void BuilderContext::emit_vector_shift(std::string_view op, std::string_view lane, uint32_t mask) const {
  emit("\t{{");
  emit("\t\tsimde__m128i a = simde_mm_load_si128((simde__m128i*){}.u8);", V(*this, 1));
  emit("\t\tsimde__m128i b = simde_mm_load_si128((simde__m128i*){}.u8);", V(*this, 2));
  // Masking keeps the count within the lane: with mask 0x1F a count of 33 shifts by 1.
  emit("\t\tsimde__m128i shift = simde_mm_and_si128(b, simde_mm_set1_{}(0x{:X}));", lane, mask);
  emit("\t\tsimde_mm_store_si128((simde__m128i*){}.u8, zav::ppc::simde_mm_{}_{}(a, shift));", V(*this, 0), op, lane);
  emit("\t}}");
}

}  // namespace zav::codegen
