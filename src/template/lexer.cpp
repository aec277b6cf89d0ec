/*
 * Cuts a template text into a flat token list in one forward pass. Run alternates between a text
 * run, which reaches to the next tag opening, and the tag itself, whose inside is split into
 * names, numbers, strings and operators. pos_ is the shared cursor: a lexing step starts there and
 * leaves it behind what it consumed. A "-" in an opener shortens the text run already pushed,
 * while trim_next_text_ carries a "-" in a closer over to the run that follows.
 */
#include "template/lexer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace corvane::tmpl::detail {
namespace {

struct OperatorRow {
  std::string_view text;
  TokenKind kind;
};

// Longer operators first, so that "<=" is not read as "<" and "=".
constexpr std::array kOperators = {
    OperatorRow{"==", TokenKind::kEqual},     OperatorRow{"!=", TokenKind::kNotEqual},
    OperatorRow{"<=", TokenKind::kLessEqual}, OperatorRow{">=", TokenKind::kGreaterEqual},
    OperatorRow{"(", TokenKind::kLeftParen},  OperatorRow{")", TokenKind::kRightParen},
    OperatorRow{"[", TokenKind::kLeftBracket}, OperatorRow{"]", TokenKind::kRightBracket},
    OperatorRow{",", TokenKind::kComma},      OperatorRow{"=", TokenKind::kAssign},
    OperatorRow{"<", TokenKind::kLess},       OperatorRow{">", TokenKind::kGreater},
    OperatorRow{"+", TokenKind::kPlus},       OperatorRow{"-", TokenKind::kMinus},
    OperatorRow{"*", TokenKind::kStar},       OperatorRow{"/", TokenKind::kSlash},
    OperatorRow{"%", TokenKind::kPercent},
};

// kLine ends at a newline or at the end of the source, so unlike the other two it cannot be left
// unclosed.
enum class TagMode { kExpression, kStatement, kLine };

// These tests compare plain char values, so they do not depend on the locale, and bytes above 0x7F
// match none of them.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

std::string DescribeByte(char c) {
  if (c > ' ' && c < 0x7F) return std::string("character '") + c + "'";
  char text[16];
  // Without the cast a negative char would be sign-extended, and 0xC3 would print as 0xFFFFFFC3.
  std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned char>(c));
  return text;
}

class Lexer {
 public:
  explicit Lexer(std::string_view source) : src_(source) {
    line_starts_.push_back(0);
    for (size_t i = 0; i < src_.size(); ++i) {
      if (src_[i] == '\n') line_starts_.push_back(i + 1);
    }
  }

  std::vector<Token> Run() {
    for (;;) {
      const size_t tag = FindTag(pos_);
      // Pushed even when empty, so that the last token is a text run whenever LexTag starts;
      // TrimLastText depends on it.
      EmitText(pos_, tag);
      if (tag == src_.size()) break;
      pos_ = tag;
      LexTag();
    }
    Push(TokenKind::kEnd, src_.size(), 0);
    return std::move(tokens_);
  }

 private:
  SourceLocation At(size_t offset) const {
    const auto next = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    const size_t line = static_cast<size_t>(next - line_starts_.begin());
    return {line, offset - line_starts_[line - 1] + 1};
  }

  bool StartsWith(size_t at, std::string_view text) const {
    return at <= src_.size() && src_.substr(at).starts_with(text);
  }

  void Push(TokenKind kind, size_t begin, size_t length) {
    tokens_.push_back({kind, src_.substr(begin, length), At(begin)});
  }

  // The next tag opening at or after from, or the end of the source.
  size_t FindTag(size_t from) const {
    for (size_t i = from; i < src_.size(); ++i) {
      if ((i == 0 || src_[i - 1] == '\n') && StartsWith(i, "##")) return i;
      if (src_[i] == '{' && i + 1 < src_.size() &&
          (src_[i + 1] == '{' || src_[i + 1] == '%' || src_[i + 1] == '#')) {
        return i;
      }
    }
    return src_.size();
  }

  void EmitText(size_t begin, size_t end) {
    Push(TokenKind::kText, begin, end - begin);
    if (trim_next_text_) {
      std::string_view& text = tokens_.back().text;
      while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
      // Cleared even if the run was all whitespace, so one "-" affects one run. Trimming moves
      // only the view; the token's location stays at the untrimmed start.
      trim_next_text_ = false;
    }
  }

  void TrimLastText() {
    std::string_view& text = tokens_.back().text;  // a tag always follows a text run
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  }

  void LexTag() {
    const SourceLocation open = At(pos_);
    // FindTag stops at "#" only for "##", and at "{" only when a second byte follows, so reading
    // pos_ + 1 below stays in bounds.
    if (src_[pos_] == '#') {
      Push(TokenKind::kStatementOpen, pos_, 2);
      pos_ += 2;
      LexInside(TagMode::kLine, open);
      return;
    }
    const char kind = src_[pos_ + 1];
    size_t inside = pos_ + 2;
    // A "-" right after the opener is whitespace control, not a minus: "{{-5}}" yields the number
    // 5.
    if (inside < src_.size() && src_[inside] == '-') {
      TrimLastText();
      ++inside;
    }
    if (kind == '#') {
      const size_t close = src_.find("#}", inside);
      if (close == std::string_view::npos) throw ParserError("comment is never closed by '#}'", open);
      // The first test keeps the single "-" of "{#-#}" from counting twice: inside and close are
      // both 3 there, and the dash at 2 belongs to the opener.
      trim_next_text_ = close > inside && src_[close - 1] == '-';
      pos_ = close + 2;
      return;
    }
    const bool expression = kind == '{';
    Push(expression ? TokenKind::kExpressionOpen : TokenKind::kStatementOpen, pos_, inside - pos_);
    pos_ = inside;
    LexInside(expression ? TagMode::kExpression : TagMode::kStatement, open);
  }

  void LexInside(TagMode mode, SourceLocation open) {
    const std::string_view closer = mode == TagMode::kExpression ? "}}" : "%}";
    const TokenKind close_kind =
        mode == TagMode::kExpression ? TokenKind::kExpressionClose : TokenKind::kStatementClose;
    for (;;) {
      while (pos_ < src_.size() && IsSpace(src_[pos_]) && !(mode == TagMode::kLine && src_[pos_] == '\n')) {
        ++pos_;
      }
      if (mode == TagMode::kLine) {
        if (pos_ == src_.size() || src_[pos_] == '\n') {
          // The newline belongs to the closing token and so never reaches the following text; at
          // the end of the source the token is empty.
          Push(close_kind, pos_, pos_ == src_.size() ? 0 : 1);
          pos_ = std::min(pos_ + 1, src_.size());
          return;
        }
      } else if (pos_ == src_.size()) {
        throw ParserError(mode == TagMode::kExpression ? "expression is never closed by '}}'"
                                                       : "statement is never closed by '%}'",
                          open);
      } else if (StartsWith(pos_, closer) || (src_[pos_] == '-' && StartsWith(pos_ + 1, closer))) {
        const size_t length = src_[pos_] == '-' ? 3 : 2;
        trim_next_text_ = length == 3;
        Push(close_kind, pos_, length);
        pos_ += length;
        return;
      }
      // A string is consumed whole here, so a closer between quotes does not end the tag.
      LexToken();
    }
  }

  void LexToken() {
    const size_t start = pos_;
    const char c = src_[pos_];
    if (IsLetter(c)) {
      while (pos_ < src_.size() && (IsLetter(src_[pos_]) || IsDigit(src_[pos_]) || src_[pos_] == '.')) ++pos_;
      // Dots are taken in unchecked: "a..b" becomes one identifier, which the parser refuses when
      // it splits the name.
      Push(TokenKind::kIdentifier, start, pos_ - start);
    } else if (IsDigit(c)) {
      LexNumber();
      Push(TokenKind::kNumber, start, pos_ - start);
    } else if (c == '"') {
      LexString(start);
      Push(TokenKind::kString, start, pos_ - start);
    } else {
      const auto row = std::find_if(kOperators.begin(), kOperators.end(),
                                    [&](const OperatorRow& op) { return StartsWith(pos_, op.text); });
      if (row == kOperators.end()) throw ParserError("unexpected " + DescribeByte(c), At(start));
      pos_ += row->text.size();
      Push(row->kind, start, row->text.size());
    }
  }

  void SkipDigits() {
    while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
  }

  // Digits, an optional fraction and an optional exponent; the value is
  // checked by the parser.
  void LexNumber() {
    SkipDigits();
    // The dot joins the number only before a digit, so "1.5" is one token while "1.x" stops after
    // "1".
    if (StartsWith(pos_, ".") && pos_ + 1 < src_.size() && IsDigit(src_[pos_ + 1])) {
      ++pos_;
      SkipDigits();
    }
    if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
      // pos_ moves only once a digit is certain: "2e+3" is read whole, but "2e+" stops after "2"
      // and leaves the rest to later tokens.
      size_t digits = pos_ + 1;
      if (digits < src_.size() && (src_[digits] == '+' || src_[digits] == '-')) ++digits;
      if (digits < src_.size() && IsDigit(src_[digits])) {
        pos_ = digits;
        SkipDigits();
      }
    }
  }

  // A double-quoted string on one line; backslash escapes the next byte.
  void LexString(size_t start) {
    ++pos_;
    while (pos_ < src_.size() && src_[pos_] != '"' && src_[pos_] != '\n') {
      // A backslash takes the next byte with it, so an escaped quote does not end the string. A
      // newline is not skipped this way and still stops the loop.
      pos_ += (src_[pos_] == '\\' && pos_ + 1 < src_.size() && src_[pos_ + 1] != '\n') ? 2 : 1;
    }
    if (pos_ == src_.size() || src_[pos_] != '"') throw ParserError("string is never closed", At(start));
    ++pos_;
  }

  std::string_view src_;
  std::vector<size_t> line_starts_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  bool trim_next_text_ = false;
};

}  // namespace

std::vector<Token> Lex(std::string_view source) { return Lexer(source).Run(); }

}  // namespace corvane::tmpl::detail
