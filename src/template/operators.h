#pragma once

#include <nlohmann/json.hpp>

#include "template/ast.h"
#include "template/errors.h"

namespace corvane::tmpl::detail {

// Applies a comparison, "in" or an arithmetic operator. "+" joins two
// strings; arithmetic keeps integers while the result fits in 64 bits, "/"
// always divides as doubles. Throws RenderError at where for operands the
// operator does not take and for a division by zero. "and" and "or" are
// the renderer's (they short-circuit).
nlohmann::json ApplyBinary(BinaryOp op, const nlohmann::json& left, const nlohmann::json& right,
                           SourceLocation where);

// Unary minus of a number; throws RenderError for anything else.
nlohmann::json Negate(const nlohmann::json& value, SourceLocation where);

}  // namespace corvane::tmpl::detail
