/*
 * Computes operators on JSON values that are already evaluated. ApplyBinary answers logic,
 * comparisons, "in" and string joining itself and passes the rest to Arithmetic, which works on
 * the numbers that ToNumber extracts. Integer results are tried first, with doubles as the
 * fallback.
 */
#include "template/operators.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "template/values.h"

namespace corvane::tmpl::detail {
namespace {

std::string OperatorText(BinaryOp op) {
  switch (op) {
    case BinaryOp::kAdd: return "+";
    case BinaryOp::kSubtract: return "-";
    case BinaryOp::kMultiply: return "*";
    case BinaryOp::kDivide: return "/";
    default: return "%";
  }
}

nlohmann::json Arithmetic(BinaryOp op, const nlohmann::json& left, const nlohmann::json& right,
                          SourceLocation where) {
  const auto a = ToNumber(left);
  const auto b = ToNumber(right);
  if (!a || !b) {
    throw RenderError("cannot apply '" + OperatorText(op) + "' to " + Describe(left) + " and " + Describe(right),
                      where);
  }
  // A result that overflows leaves the switch and is computed again as doubles below. Division
  // goes there at once, so 7 / 2 gives 3.5 and 6 / 2 gives 3.0.
  if (a->integral && b->integral) {
    std::int64_t result = 0;
    switch (op) {
      case BinaryOp::kAdd:
        if (!__builtin_add_overflow(a->integer, b->integer, &result)) return result;
        break;
      case BinaryOp::kSubtract:
        if (!__builtin_sub_overflow(a->integer, b->integer, &result)) return result;
        break;
      case BinaryOp::kMultiply:
        if (!__builtin_mul_overflow(a->integer, b->integer, &result)) return result;
        break;
      case BinaryOp::kModulo:
        if (b->integer == 0) throw RenderError("division by zero", where);
        // The smallest 64-bit integer % -1 is undefined in C++, and the remainder by -1 is 0 for
        // every integer, so no division is done. Otherwise the sign follows the left operand: -7 %
        // 3 gives -1.
        return b->integer == -1 ? 0 : a->integer % b->integer;
      default:
        break;
    }
  } else if (op == BinaryOp::kModulo) {
    throw RenderError("'%' needs integers, got " + Describe(left) + " and " + Describe(right), where);
  }
  const double x = a->AsDouble();
  const double y = b->AsDouble();
  switch (op) {
    case BinaryOp::kAdd: return x + y;
    case BinaryOp::kSubtract: return x - y;
    case BinaryOp::kMultiply: return x * y;
    default:
      // Modulo has returned or thrown by now, so this is division. -0.0 compares equal to 0.0 and
      // is refused too.
      if (y == 0.0) throw RenderError("division by zero", where);
      return x / y;
  }
}

}  // namespace

nlohmann::json ApplyBinary(BinaryOp op, const nlohmann::json& left, const nlohmann::json& right,
                           SourceLocation where) {
  switch (op) {
    case BinaryOp::kOr: return Truthy(left) || Truthy(right);
    case BinaryOp::kAnd: return Truthy(left) && Truthy(right);
    case BinaryOp::kEqual: return left == right;
    case BinaryOp::kNotEqual: return left != right;
    // Operands of different types do not throw: nlohmann::json orders them by type, so a number
    // sorts before a string.
    case BinaryOp::kLess: return left < right;
    case BinaryOp::kLessEqual: return left <= right;
    case BinaryOp::kGreater: return left > right;
    case BinaryOp::kGreaterEqual: return left >= right;
    case BinaryOp::kIn:
      if (!right.is_array()) throw RenderError("'in' needs an array on its right, got " + Describe(right), where);
      return std::find(right.begin(), right.end(), left) != right.end();
    case BinaryOp::kAdd:
      if (left.is_string() && right.is_string()) {
        return left.get_ref<const std::string&>() + right.get_ref<const std::string&>();
      }
      return Arithmetic(op, left, right, where);
    default:
      return Arithmetic(op, left, right, where);
  }
}

nlohmann::json Negate(const nlohmann::json& value, SourceLocation where) {
  const auto number = ToNumber(value);
  if (!number) throw RenderError("cannot negate " + Describe(value), where);
  // The smallest 64-bit integer has no positive counterpart in the type, so it is negated as a
  // double instead.
  if (number->integral && number->integer != std::numeric_limits<std::int64_t>::min()) return -number->integer;
  return -number->AsDouble();
}

}  // namespace corvane::tmpl::detail
