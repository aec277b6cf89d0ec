#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "codegen/builders/context.h"

// Pieces the vector builder families share.
namespace zav::codegen::vector_lines {

// A string literal as a template argument, so that one builder template
// serves every row of a table that differs only in texts.
template <size_t N>
struct Text {
  char chars[N];
  constexpr Text(const char (&literal)[N]) { std::copy_n(literal, N, chars); }
  constexpr operator std::string_view() const { return {chars, N - 1}; }
};

// "\tsimde_mm_store_si128((simde__m128i*)D.<store>, <function>(load X.<load>, load Y.<load>));"
// with D operand 0 and X, Y the operands `first` and `second`.
void EmitStoredIntCall(const BuilderContext& c, std::string_view function, std::string_view store_view,
                       std::string_view load_view, size_t first, size_t second);

// The operands as register texts, in order.
inline std::string V(const BuilderContext& c, size_t operand) { return c.v(c.operand(operand)); }

}  // namespace zav::codegen::vector_lines
