#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "template/errors.h"
#include "template/template.h"

namespace corvane::tmpl::detail {

struct Builtin;

enum class ExprKind {
  kLiteral,   // literal
  kVariable,  // name (dotted, as written) and path (its parts)
  kArray,     // operands: the elements
  kChain,     // operands joined left to right by ops
  kNot,       // operands[0]
  kNegate,    // operands[0]
  kBuiltin,   // builtin, name, operands: the arguments
  kCallback,  // callback, name, operands: the arguments
};

// Operators of one precedence level chained in a kChain expression.
enum class BinaryOp {
  kOr, kAnd,
  kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual, kIn,
  kAdd, kSubtract, kMultiply, kDivide, kModulo,
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  ExprKind kind = ExprKind::kLiteral;
  SourceLocation location;
  nlohmann::json literal;
  std::string name;
  std::vector<std::string> path;
  std::vector<ExprPtr> operands;
  std::vector<BinaryOp> ops;                 // ops[i] joins operands[i] and operands[i + 1]
  std::vector<SourceLocation> op_locations;  // where each of ops was written
  const Builtin* builtin = nullptr;
  CallbackFunction callback;
};

struct TextNode {
  std::string text;
};

struct OutputNode {
  ExprPtr expr;
};

struct Branch {
  ExprPtr condition;  // null for the final "else"
  Block body;
};

struct IfNode {
  std::vector<Branch> branches;
};

struct ForNode {
  std::string key_name;  // empty unless the loop is "for key, value in object"
  std::string value_name;
  ExprPtr sequence;
  Block body;
};

struct SetNode {
  std::string name;
  ExprPtr value;
};

struct IncludeNode {
  std::shared_ptr<const Block> body;  // null for an empty included template
};

struct Node {
  SourceLocation location;
  std::variant<TextNode, OutputNode, IfNode, ForNode, SetNode, IncludeNode> content;
};

}  // namespace corvane::tmpl::detail
