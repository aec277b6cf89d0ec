#pragma once

#include <string_view>
#include <vector>

#include "template/errors.h"

namespace corvane::tmpl::detail {

enum class TokenKind {
  kText,
  kExpressionOpen, kExpressionClose,
  kStatementOpen, kStatementClose,  // "{%" and "%}", or "##" and the end of its line
  kIdentifier,                      // letters, digits, "_" and ".", not starting with a digit or "."
  kNumber, kString,
  kLeftParen, kRightParen, kLeftBracket, kRightBracket, kComma, kAssign,
  kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual,
  kPlus, kMinus, kStar, kSlash, kPercent,
  kEnd,
};

struct Token {
  TokenKind kind;
  std::string_view text;  // a view of the source; for kText after whitespace control
  SourceLocation location;
};

// Splits a template text into text runs (one before, between and after all
// tags, possibly empty), tag delimiters and the tokens inside tags; comments
// are dropped. Whitespace control is applied to the text runs. The views
// refer to source. Throws ParserError.
std::vector<Token> Lex(std::string_view source);

}  // namespace corvane::tmpl::detail
