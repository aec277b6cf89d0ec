/*
 * Turns the token list into a tree by recursive descent. ParseBody collects nodes until the end or
 * a statement that splits or closes a block, ParseStatement picks the method for a keyword, and
 * block statements call ParseBody again. Expressions descend through the precedence levels of
 * ParseChain, with ParseNot and ParseUnary in between, to ParsePrimary. The methods share the
 * cursor pos_, which Peek reads and Next advances; ParseBody leaves a closing statement unconsumed
 * for its caller to judge. The depth counter comes from outside, so a nested parse can go on
 * counting from it.
 */
#include "template/parser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "template/builtins.h"
#include "template/names.h"

namespace corvane::tmpl::detail {
namespace {

using nlohmann::json;

// Counts one level of nesting for as long as it lives.
class DepthGuard {
 public:
  DepthGuard(int& depth, SourceLocation where) : depth_(depth) {
    // Throws before counting. The destructor does not run for a constructor that threw, so the
    // counter stays balanced.
    if (depth_ >= kMaxNestingDepth) {
      throw ParserError("template nests deeper than " + std::to_string(kMaxNestingDepth) + " levels", where);
    }
    ++depth_;
  }
  // Also runs while an exception unwinds, which brings the shared counter back to its starting
  // value and leaves it usable for the next parse.
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

struct BinaryOperatorRow {
  int level;  // 0 "or", 1 "and", 2 comparisons, 3 "+" "-", 4 "*" "/" "%"
  TokenKind kind;
  std::string_view keyword;  // for kIdentifier rows
  BinaryOp op;
};

constexpr int kComparisonLevel = 2;
constexpr int kLastChainLevel = 4;

constexpr std::array kBinaryOperators = {
    BinaryOperatorRow{0, TokenKind::kIdentifier, "or", BinaryOp::kOr},
    BinaryOperatorRow{1, TokenKind::kIdentifier, "and", BinaryOp::kAnd},
    BinaryOperatorRow{2, TokenKind::kEqual, "", BinaryOp::kEqual},
    BinaryOperatorRow{2, TokenKind::kNotEqual, "", BinaryOp::kNotEqual},
    BinaryOperatorRow{2, TokenKind::kLess, "", BinaryOp::kLess},
    BinaryOperatorRow{2, TokenKind::kLessEqual, "", BinaryOp::kLessEqual},
    BinaryOperatorRow{2, TokenKind::kGreater, "", BinaryOp::kGreater},
    BinaryOperatorRow{2, TokenKind::kGreaterEqual, "", BinaryOp::kGreaterEqual},
    BinaryOperatorRow{2, TokenKind::kIdentifier, "in", BinaryOp::kIn},
    BinaryOperatorRow{3, TokenKind::kPlus, "", BinaryOp::kAdd},
    BinaryOperatorRow{3, TokenKind::kMinus, "", BinaryOp::kSubtract},
    BinaryOperatorRow{4, TokenKind::kStar, "", BinaryOp::kMultiply},
    BinaryOperatorRow{4, TokenKind::kSlash, "", BinaryOp::kDivide},
    BinaryOperatorRow{4, TokenKind::kPercent, "", BinaryOp::kModulo},
};

// Statement keywords such as "for" are not in this list and remain usable as variable names.
constexpr std::array<std::string_view, 7> kReservedWords = {"and", "or", "not", "in", "true", "false", "null"};

std::optional<BinaryOp> MatchOperator(int level, const Token& token) {
  for (const BinaryOperatorRow& row : kBinaryOperators) {
    // Symbol rows match by kind alone. Identifier rows must compare the text as well, or any name
    // would pass for "or".
    if (row.level == level && row.kind == token.kind && (row.keyword.empty() || row.keyword == token.text)) {
      return row.op;
    }
  }
  return std::nullopt;
}

std::string Describe(const Token& token) {
  if (token.kind == TokenKind::kEnd) return "the end of the template";
  // A line statement closes with a newline, or with an empty token at the end of the source;
  // neither would be readable in quotes.
  if (token.kind == TokenKind::kStatementClose && (token.text.empty() || token.text == "\n")) {
    return "the end of the line";
  }
  return "'" + std::string(token.text) + "'";
}

bool IsReserved(std::string_view word) {
  return std::find(kReservedWords.begin(), kReservedWords.end(), word) != kReservedWords.end();
}

ExprPtr MakeExpr(ExprKind kind, SourceLocation location) {
  auto expr = std::make_unique<Expr>();
  expr->kind = kind;
  expr->location = location;
  return expr;
}

}  // namespace

// Lexing happens here, so its errors are thrown before Parse is called. The tokens are views of
// text, which must stay alive until Parse returns.
Parser::Parser(std::string_view text, const CallbackMap& callbacks, const IncludeCallback& include_callback,
               int& depth)
    : tokens_(Lex(text)), callbacks_(callbacks), include_callback_(include_callback), depth_(depth) {}

Template Parser::Parse() {
  Block root = ParseBody();
  // ParseBody stops before the end only at "else", "endif" or "endfor", and at the top level there
  // is no open block they could belong to. Peek(1) looks past the opening delimiter at that
  // keyword.
  if (Peek().kind != TokenKind::kEnd) {
    const Token& keyword = Peek(1);
    const std::string opener = keyword.text == "endfor" ? "for" : "if";
    throw ParserError("'" + std::string(keyword.text) + "' without a matching '" + opener + "'",
                      keyword.location);
  }
  return Template(std::make_shared<const Block>(std::move(root)));
}

// Clamps to the last token, which is the lexer's kEnd, so looking ahead past the end keeps
// yielding kEnd.
const Token& Parser::Peek(size_t ahead) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }

const Token& Parser::Next() {
  const Token& token = Peek();
  // The cursor never moves past kEnd; repeated calls there return the same token. The returned
  // reference stays valid because no method here changes tokens_.
  if (pos_ + 1 < tokens_.size()) ++pos_;
  return token;
}

bool Parser::PeekKeyword(std::string_view keyword, size_t ahead) const {
  const Token& token = Peek(ahead);
  return token.kind == TokenKind::kIdentifier && token.text == keyword;
}

void Parser::ExpectKeyword(std::string_view keyword) {
  if (!PeekKeyword(keyword)) {
    throw ParserError("expected '" + std::string(keyword) + "', found " + Describe(Peek()), Peek().location);
  }
  Next();
}

void Parser::ExpectStatementClose() {
  if (Peek().kind != TokenKind::kStatementClose) {
    throw ParserError("expected the end of the statement, found " + Describe(Peek()), Peek().location);
  }
  Next();
}

std::string Parser::ExpectName(std::string_view what) {
  const Token& token = Peek();
  // The lexer keeps dots inside identifiers, so "a.b" arrives as one token and has to be refused
  // here: a binding takes a single plain name.
  if (token.kind != TokenKind::kIdentifier || token.text.find('.') != std::string_view::npos ||
      IsReserved(token.text)) {
    throw ParserError("expected " + std::string(what) + ", found " + Describe(token), token.location);
  }
  Next();
  return std::string(token.text);
}

Block Parser::ParseBody() {
  Block body;
  for (;;) {
    const Token& token = Peek();
    switch (token.kind) {
      case TokenKind::kText:
        Next();
        // Adjacent tags have an empty text run between them, which gets no node.
        if (!token.text.empty()) body.push_back({token.location, TextNode{std::string(token.text)}});
        break;
      case TokenKind::kExpressionOpen: {
        Next();
        ExprPtr expr = ParseExpression();
        if (Peek().kind != TokenKind::kExpressionClose) {
          throw ParserError("expected '}}', found " + Describe(Peek()), Peek().location);
        }
        Next();
        body.push_back({token.location, OutputNode{std::move(expr)}});
        break;
      }
      case TokenKind::kStatementOpen:
        // The opening delimiter stays unconsumed too, so callers find the keyword at Peek(1).
        if (PeekKeyword("else", 1) || PeekKeyword("endif", 1) || PeekKeyword("endfor", 1)) return body;
        body.push_back(ParseStatement());
        break;
      case TokenKind::kEnd:
        return body;
      default:
        throw ParserError("unexpected " + Describe(token), token.location);
    }
  }
}

Node Parser::ParseStatement() {
  struct StatementRow {
    std::string_view keyword;
    Node (Parser::*parse)(SourceLocation open);
  };
  static constexpr std::array kStatements = {
      StatementRow{"if", &Parser::ParseIf},
      StatementRow{"for", &Parser::ParseFor},
      StatementRow{"set", &Parser::ParseSet},
      StatementRow{"include", &Parser::ParseInclude},
  };
  // This is the opening delimiter's location. It becomes the node's location and the place
  // reported for a block that is never closed.
  const SourceLocation open = Next().location;
  const Token& keyword = Peek();
  if (keyword.kind != TokenKind::kIdentifier) {
    throw ParserError("expected a statement, found " + Describe(keyword), keyword.location);
  }
  for (const StatementRow& row : kStatements) {
    if (row.keyword == keyword.text) {
      // The chosen method starts after the keyword and has to consume the closing delimiter
      // itself.
      Next();
      return (this->*row.parse)(open);
    }
  }
  throw ParserError("unknown statement '" + std::string(keyword.text) + "'", keyword.location);
}

// Expects the cursor where ParseBody stopped: at the end, or at the delimiter before "else",
// "endif" or "endfor". A missing end is reported at the opener, a wrong keyword at its own place
// with the opener's position in the message.
void Parser::ExpectBlockEnd(std::string_view opener, std::string_view keyword, SourceLocation open) {
  if (Peek().kind == TokenKind::kEnd) {
    throw ParserError("'" + std::string(opener) + "' is never closed by '" + std::string(keyword) + "'", open);
  }
  const Token& found = Peek(1);
  if (!PeekKeyword(keyword, 1)) {
    throw ParserError("found '" + std::string(found.text) + "' where '" + std::string(keyword) + "' closes the '" +
                          std::string(opener) + "' at " + std::to_string(open.line) + ":" +
                          std::to_string(open.column),
                      found.location);
  }
  Next();
  Next();
  ExpectStatementClose();
}

// Each pass of the loop adds one branch, and "else if" only supplies the condition for the next
// pass, so a long chain stays flat in one node and needs one "endif". For "if a", "else if b",
// "else" the branches hold a, b and a null condition.
Node Parser::ParseIf(SourceLocation open) {
  IfNode node;
  ExprPtr condition = ParseExpression();
  ExpectStatementClose();
  for (;;) {
    Block body;
    {
      // The inner scope releases the level before the next branch, so sibling branches do not add
      // up.
      DepthGuard guard(depth_, open);
      body = ParseBody();
    }
    node.branches.push_back({std::move(condition), std::move(body)});
    if (Peek().kind == TokenKind::kEnd || !PeekKeyword("else", 1)) break;
    Next();
    Next();
    if (!PeekKeyword("if")) {
      ExpectStatementClose();
      DepthGuard guard(depth_, open);
      // A null condition marks the plain "else". The loop ends after it, so a second "else" fails
      // in ExpectBlockEnd.
      node.branches.push_back({nullptr, ParseBody()});
      break;
    }
    Next();
    condition = ParseExpression();
    ExpectStatementClose();
  }
  ExpectBlockEnd("if", "endif", open);
  return {open, std::move(node)};
}

Node Parser::ParseFor(SourceLocation open) {
  ForNode node;
  node.value_name = ExpectName("a loop variable");
  if (Peek().kind == TokenKind::kComma) {
    Next();
    // The comma shows that the name already read was the key: "for k, v in m" gives key_name "k"
    // and value_name "v".
    node.key_name = std::move(node.value_name);
    node.value_name = ExpectName("a loop variable");
  }
  ExpectKeyword("in");
  node.sequence = ParseExpression();
  ExpectStatementClose();
  {
    DepthGuard guard(depth_, open);
    node.body = ParseBody();
  }
  ExpectBlockEnd("for", "endfor", open);
  return {open, std::move(node)};
}

Node Parser::ParseSet(SourceLocation open) {
  SetNode node;
  node.name = ExpectName("a variable name");
  if (Peek().kind != TokenKind::kAssign) {
    throw ParserError("expected '=', found " + Describe(Peek()), Peek().location);
  }
  Next();
  node.value = ParseExpression();
  ExpectStatementClose();
  return {open, std::move(node)};
}

Node Parser::ParseInclude(SourceLocation open) {
  if (Peek().kind != TokenKind::kString) {
    throw ParserError("expected the included template's name in double quotes, found " + Describe(Peek()),
                      Peek().location);
  }
  // The token still has its quotes and is decoded as a JSON string, so escapes in the name are
  // resolved.
  const std::string name = ParseLiteral(Next(), "string")->literal.get<std::string>();
  ExpectStatementClose();
  if (!include_callback_) throw ParserError("include '" + name + "' not found", open);
  // Held while the callback runs, so a parse it starts on the same Environment begins one level
  // deeper. A template that includes itself this way ends in a ParserError instead of endless
  // recursion.
  DepthGuard guard(depth_, open);
  const Template included = include_callback_(std::filesystem::path(), name);
  return {open, IncludeNode{included.root_}};
}

ExprPtr Parser::ParseExpression() { return ParseChain(0); }

// One precedence level: operands of the next level joined left to right.
ExprPtr Parser::ParseChain(int level) {
  auto operand = [&] {
    // Level 1 is "and". Taking its operands from ParseNot places "not" between "and" and the
    // comparisons.
    if (level == 1) return ParseNot();
    return level == kLastChainLevel ? ParseUnary() : ParseChain(level + 1);
  };
  ExprPtr first = operand();
  std::optional<BinaryOp> op = MatchOperator(level, Peek());
  // Without an operator of this level the operand passes through unwrapped, so a lone variable
  // does not end up inside five chains.
  if (!op) return first;
  ExprPtr chain = MakeExpr(ExprKind::kChain, first->location);
  chain->operands.push_back(std::move(first));
  // Keeps one operand more than operators: ops[i] stands between operands[i] and operands[i + 1].
  // "1 - 2 + 3" gives operands 1, 2, 3 and operators kSubtract, kAdd. A long chain lengthens these
  // vectors without deepening the recursion.
  while (op) {
    chain->ops.push_back(*op);
    chain->op_locations.push_back(Next().location);
    chain->operands.push_back(operand());
    op = MatchOperator(level, Peek());
  }
  return chain;
}

ExprPtr Parser::ParseNot() {
  // Continuing at the comparison level makes "not a == b" negate the whole comparison.
  if (!PeekKeyword("not")) return ParseChain(kComparisonLevel);
  const SourceLocation where = Next().location;
  // A run of "not" recurses here before it reaches ParseUnary, so it needs a guard of its own.
  DepthGuard guard(depth_, where);
  ExprPtr expr = MakeExpr(ExprKind::kNot, where);
  expr->operands.push_back(ParseNot());
  return expr;
}

ExprPtr Parser::ParseUnary() {
  // Nested expressions pass through here on their way to ParsePrimary, so this guard bounds
  // parentheses, arrays, call arguments and repeated minus signs alike.
  DepthGuard guard(depth_, Peek().location);
  if (Peek().kind != TokenKind::kMinus) return ParsePrimary();
  ExprPtr expr = MakeExpr(ExprKind::kNegate, Next().location);
  expr->operands.push_back(ParseUnary());
  return expr;
}

ExprPtr Parser::ParsePrimary() {
  const Token& token = Next();
  switch (token.kind) {
    case TokenKind::kNumber:
      return ParseLiteral(token, "number");
    case TokenKind::kString:
      return ParseLiteral(token, "string");
    case TokenKind::kLeftParen: {
      ExprPtr inner = ParseExpression();
      if (Peek().kind != TokenKind::kRightParen) {
        throw ParserError("expected ')', found " + Describe(Peek()), Peek().location);
      }
      Next();
      // Parentheses get no node of their own; the grouping survives in the shape of the tree.
      return inner;
    }
    case TokenKind::kLeftBracket: {
      ExprPtr array = MakeExpr(ExprKind::kArray, token.location);
      // "[]" skips the loop and gives an empty array. After a comma an expression is required, so
      // "[1,]" is an error.
      if (Peek().kind != TokenKind::kRightBracket) {
        array->operands.push_back(ParseExpression());
        while (Peek().kind == TokenKind::kComma) {
          Next();
          array->operands.push_back(ParseExpression());
        }
      }
      if (Peek().kind != TokenKind::kRightBracket) {
        throw ParserError("expected ',' or ']', found " + Describe(Peek()), Peek().location);
      }
      Next();
      return array;
    }
    case TokenKind::kIdentifier:
      // Must come before the reserved-word test, which would reject these three words as well.
      if (token.text == "true" || token.text == "false" || token.text == "null") {
        ExprPtr literal = MakeExpr(ExprKind::kLiteral, token.location);
        literal->literal = json::parse(token.text);
        return literal;
      }
      if (IsReserved(token.text)) break;
      return Peek().kind == TokenKind::kLeftParen ? ParseCall(token) : ParseVariable(token);
    default:
      break;
  }
  throw ParserError("expected an expression, found " + Describe(token), token.location);
}

ExprPtr Parser::ParseLiteral(const Token& token, std::string_view what) {
  ExprPtr literal = MakeExpr(ExprKind::kLiteral, token.location);
  try {
    // The lexer only delimits the token; its validity is decided here. "01" is lexed as one number
    // but refused, since JSON allows no leading zero. The JSON exception becomes a ParserError
    // that carries the place in the template.
    literal->literal = json::parse(token.text);
  } catch (const json::exception&) {
    throw ParserError("invalid " + std::string(what) + " " + std::string(token.text), token.location);
  }
  return literal;
}

// Expects the cursor on "(" with name as the token before it. Functions are resolved while
// parsing, so an unknown one fails before anything is rendered, and a callback must be registered
// before the parse.
ExprPtr Parser::ParseCall(const Token& name) {
  if (name.text.find('.') != std::string_view::npos) {
    throw ParserError("invalid function name '" + std::string(name.text) + "'", name.location);
  }
  Next();  // "("
  std::vector<ExprPtr> arguments;
  if (Peek().kind != TokenKind::kRightParen) {
    arguments.push_back(ParseExpression());
    while (Peek().kind == TokenKind::kComma) {
      Next();
      arguments.push_back(ParseExpression());
    }
  }
  if (Peek().kind != TokenKind::kRightParen) {
    throw ParserError("expected ',' or ')', found " + Describe(Peek()), Peek().location);
  }
  Next();
  ExprPtr call = MakeExpr(ExprKind::kCallback, name.location);
  call->name = std::string(name.text);
  call->operands = std::move(arguments);
  // The argument count is part of the key: with a callback registered for one argument, a call
  // with two misses it and goes on to the built-ins.
  const auto callback = callbacks_.find({call->name, call->operands.size()});
  if (callback != callbacks_.end()) {
    call->callback = callback->second;
    return call;
  }
  call->builtin = FindBuiltin(call->name, call->operands.size());
  if (call->builtin == nullptr) {
    throw ParserError("unknown function '" + call->name + "' with " + std::to_string(call->operands.size()) +
                          (call->operands.size() == 1 ? " argument" : " arguments"),
                      name.location);
  }
  // The node was made as kCallback; it changes kind only once a built-in has been found.
  call->kind = ExprKind::kBuiltin;
  return call;
}

ExprPtr Parser::ParseVariable(const Token& name) {
  auto path = SplitName(name.text);
  // Names such as "a..b" or "a." pass the lexer as identifiers and are refused here.
  if (!path) throw ParserError("invalid variable name '" + std::string(name.text) + "'", name.location);
  ExprPtr variable = MakeExpr(ExprKind::kVariable, name.location);
  variable->name = std::string(name.text);
  variable->path = std::move(*path);
  return variable;
}

}  // namespace corvane::tmpl::detail
