#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "template/ast.h"
#include "template/environment.h"
#include "template/lexer.h"

namespace corvane::tmpl::detail {

// Builds the syntax tree of one template text. Function names are resolved
// here, callbacks before built-ins, and includes through the include
// callback. depth is the nesting already reached by the parses in progress
// (an included text is parsed inside its includer's parse).
class Parser {
 public:
  Parser(std::string_view text, const CallbackMap& callbacks, const IncludeCallback& include_callback,
         int& depth);

  // Throws ParserError, or whatever the include callback throws.
  Template Parse();

 private:
  const Token& Peek(size_t ahead = 0) const;
  const Token& Next();
  bool PeekKeyword(std::string_view keyword, size_t ahead = 0) const;
  void ExpectKeyword(std::string_view keyword);
  void ExpectStatementClose();
  std::string ExpectName(std::string_view what);

  // Parses nodes until the end of the text or a statement that closes a
  // block ("else", "endif", "endfor"), which stays unread.
  Block ParseBody();
  Node ParseStatement();
  Node ParseIf(SourceLocation open);
  Node ParseFor(SourceLocation open);
  Node ParseSet(SourceLocation open);
  Node ParseInclude(SourceLocation open);
  // After a block body: the statement that ends it must be `keyword`.
  void ExpectBlockEnd(std::string_view opener, std::string_view keyword, SourceLocation open);

  ExprPtr ParseExpression();
  ExprPtr ParseChain(int level);
  ExprPtr ParseNot();
  ExprPtr ParseUnary();
  ExprPtr ParsePrimary();
  ExprPtr ParseLiteral(const Token& token, std::string_view what);
  ExprPtr ParseCall(const Token& name);
  ExprPtr ParseVariable(const Token& name);

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  const CallbackMap& callbacks_;
  const IncludeCallback& include_callback_;
  int& depth_;
};

}  // namespace corvane::tmpl::detail
