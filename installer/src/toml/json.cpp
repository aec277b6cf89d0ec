/*
 * Parses JSON text into a tree of values by recursive descent and looks up members in the result.
 * A single position moves forward through the text: each reader starts at the first character of
 * its value and leaves the position just past it. Arrays and objects call back into the value
 * reader, and a shared depth counter bounds that recursion. The first error stops the parse and
 * travels up unchanged through every level, in most cases with the byte where it was noticed.
 */
#include "toml/json.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "util/text.h"

namespace installer {

namespace {

class JsonReader {
 public:
  // Keeps only a view, so the text must stay alive while the reader is in use.
  explicit JsonReader(std::string_view text) : text_(text) {}

  Result<JsonValue> document() {
    auto value = read_value();
    if (!value) return value;
    skip_space();
    // Only whitespace may follow the value: "1 2" fails with trailing data at byte 2, after the 1
    // and the space.
    if (pos_ < text_.size()) return fail("trailing data");
    return value;
  }

 private:
  std::unexpected<std::string> fail(std::string_view what) const { return fail_at(what, pos_); }
  static std::unexpected<std::string> fail_at(std::string_view what, size_t pos) {
    return std::unexpected("bad JSON: " + std::string(what) + " at byte " + std::to_string(pos));
  }

  bool at_end() const { return pos_ >= text_.size(); }
  // Must not be called at the end of the text; callers check at_end first.
  char peek() const { return text_[pos_]; }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  Result<JsonValue> read_value() {
    skip_space();
    if (at_end()) return fail("unexpected end");
    switch (peek()) {
      case '"': {
        auto text = read_string();
        if (!text) return std::unexpected(std::move(text.error()));
        return JsonValue{std::move(*text)};
      }
      case '[':
        return read_array();
      case '{':
        return read_object();
      case 't':
        return read_word("true", JsonValue{true});
      case 'f':
        return read_word("false", JsonValue{false});
      case 'n':
        return read_word("null", JsonValue{JsonNull{}});
      default:
        // Whatever cannot start another kind of value lands here, stray punctuation included. It
        // yields an empty run, which read_number refuses as an unexpected character.
        return read_number();
    }
  }

  Result<JsonValue> read_word(std::string_view word, JsonValue value) {
    // Checks the word alone, not what follows: in "nullx" the x is left for the caller, which
    // refuses it as trailing data or a missing separator.
    if (!text_.substr(pos_).starts_with(word)) return fail("unexpected word");
    pos_ += word.size();
    return value;
  }

  Result<JsonValue> read_number() {
    const size_t start = pos_;
    while (!at_end() && std::string_view("0123456789+-.eE").find(peek()) != std::string_view::npos) ++pos_;
    // Takes the longest run of characters that can occur in a number and leaves its form to
    // to_number. An error therefore points behind the run, not at its start.
    const std::string_view run = text_.substr(start, pos_ - start);
    const auto number = to_number(run);
    if (!number) return fail("unexpected character");
    return JsonValue{*number};
  }

  // The run as a double when it has the form [sign] digits with at most
  // one point (at least one digit) [e|E [sign] digits]; too large gives an
  // infinity, too small zero.
  static std::optional<double> to_number(std::string_view run) {
    size_t i = 0;
    const bool negative = i < run.size() && run[i] == '-';
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
    const size_t mantissa_start = i;
    size_t digits = 0, points = 0;
    for (; i < run.size() && run[i] != 'e' && run[i] != 'E'; ++i) {
      if (run[i] == '.') {
        ++points;
      } else if (run[i] >= '0' && run[i] <= '9') {
        ++digits;
      } else {
        return std::nullopt;
      }
    }
    // Needs at least one digit and at most one point, so "-", "." and "1.2.3" are refused while
    // ".5", "5." and "007" pass.
    if (digits == 0 || points > 1) return std::nullopt;
    const size_t mantissa_end = i;
    int64_t exponent = 0;
    if (i < run.size()) {
      ++i;
      bool exponent_negative = false;
      if (i < run.size() && (run[i] == '+' || run[i] == '-')) exponent_negative = run[i++] == '-';
      // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
      if (i == run.size()) return std::nullopt;
      for (; i < run.size(); ++i) {
        if (run[i] < '0' || run[i] > '9') return std::nullopt;
        // The cap keeps a long exponent from overflowing the integer; a billion is already far
        // outside the range of a double.
        exponent = std::min<int64_t>(exponent * 10 + (run[i] - '0'), 1'000'000'000);
      }
      if (exponent_negative) exponent = -exponent;
    }
    // from_chars takes no "+" and reads the rest with correct rounding.
    std::string plain(run.substr(mantissa_start));
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error == std::errc::result_out_of_range) {
      // Out of range: decide between overflow and underflow by the decimal
      // exponent of the first significant digit.
      const std::string_view mantissa = run.substr(mantissa_start, mantissa_end - mantissa_start);
      const size_t first = mantissa.find_first_of("123456789");
      const size_t point = std::min(mantissa.find('.'), mantissa.size());
      // For "1e400", first is 0 and point is 1, so the magnitude is 401 and the result is
      // infinity. For "0.001e-400", first is 4 and point is 1, giving -403 and so zero.
      const int64_t magnitude =
          exponent + (first < point ? static_cast<int64_t>(point - first) : -static_cast<int64_t>(first - point));
      value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != plain.data() + plain.size()) {
      return std::nullopt;
    }
    // The sign was cut off before the conversion and is put back here, which also keeps "-0" as
    // negative zero.
    return negative ? -std::abs(value) : value;
  }

  // Enters an array or object, refusing documents that nest too deeply.
  bool enter() { return ++depth_ <= kJsonMaxDepth; }

  Result<JsonValue> read_array() {
    if (!enter()) return fail("nesting too deep");
    ++pos_;
    std::vector<JsonValue> items;
    skip_space();
    // The empty array is handled before the loop, since the loop expects a value first. That also
    // refuses "[1,]", where the value after the comma is missing.
    if (!at_end() && peek() == ']') {
      ++pos_;
      --depth_;
      return JsonValue{std::move(items)};
    }
    while (true) {
      auto value = read_value();
      if (!value) return value;
      items.push_back(std::move(*value));
      skip_space();
      if (!at_end() && peek() == ',') {
        ++pos_;
      } else if (!at_end() && peek() == ']') {
        ++pos_;
        --depth_;
        return JsonValue{std::move(items)};
      } else {
        return fail("expected ',' or ']'");
      }
    }
  }

  Result<JsonValue> read_object() {
    if (!enter()) return fail("nesting too deep");
    ++pos_;
    std::vector<JsonMember> members;
    skip_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      --depth_;
      return JsonValue{std::move(members)};
    }
    while (true) {
      skip_space();
      // Checked again after each comma, so a trailing comma as in {"a":1,} ends here.
      if (at_end() || peek() != '"') return fail("expected a key");
      auto key = read_string();
      if (!key) return std::unexpected(std::move(key.error()));
      skip_space();
      if (at_end() || peek() != ':') return fail("expected ':'");
      ++pos_;
      auto value = read_value();
      if (!value) return value;
      // Members keep the order of the text, and repeated keys are all stored.
      members.push_back({std::move(*key), std::move(*value)});
      skip_space();
      if (!at_end() && peek() == ',') {
        ++pos_;
      } else if (!at_end() && peek() == '}') {
        ++pos_;
        --depth_;
        return JsonValue{std::move(members)};
      } else {
        return fail("expected ',' or '}'");
      }
    }
  }

  // Four hexadecimal digits at the position.
  Result<char32_t> read_code_unit() {
    // The position never passes the end of the text, so the subtraction cannot wrap around.
    if (text_.size() - pos_ < 4) return fail("short \\u escape");
    char32_t unit = 0;
    for (size_t i = 0; i < 4; ++i) {
      const char c = text_[pos_ + i];
      const int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
      if (digit < 0) return fail("bad \\u escape");
      // Each digit shifts the earlier ones by four bits: 00e9 gives 14 * 16 + 9 = 233, the code of
      // é. The position moves only after all four digits are accepted.
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    pos_ += 4;
    return unit;
  }

  Result<std::string> read_string() {
    ++pos_;
    std::string out;
    while (true) {
      if (at_end()) return fail("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') {
        // Raw bytes are copied unchecked and validated once at the closing quote, so a multi-byte
        // character need not be recognized on the way.
        if (!is_valid_utf8(out)) return std::unexpected("bad JSON: invalid UTF-8 in a string");
        return out;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return fail("bad escape");
      const char escape = text_[pos_++];
      static constexpr std::pair<char, char> kEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
                                                           {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}};
      bool simple = false;
      for (const auto& [letter, replacement] : kEscapes) {
        if (escape == letter) {
          out += replacement;
          simple = true;
        }
      }
      if (simple) continue;
      if (escape != 'u') return fail("bad escape");
      auto unit = read_code_unit();
      if (!unit) return std::unexpected(std::move(unit.error()));
      char32_t cp = *unit;
      if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_).starts_with("\\u")) {
        pos_ += 2;
        auto second = read_code_unit();
        if (!second) return std::unexpected(std::move(second.error()));
        cp = 0x10000 + (cp - 0xD800) * 0x400 + (*second & 0x3FF);
      }
      if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
      append_utf8(out, cp);
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  unsigned depth_ = 0;
};

}  // namespace

Result<JsonValue> parse_json(std::string_view text) { return JsonReader(text).document(); }

// Returns nullptr both for a value that is not an object and for a missing key, so lookups need no
// type check first. With repeated keys the first one wins. The pointer refers into the given value
// and is good only while that value lives unchanged.
const JsonValue* json_object_get(const JsonValue& value, std::string_view key) {
  const std::vector<JsonMember>* members = value.object();
  if (members == nullptr) return nullptr;
  for (const JsonMember& member : *members) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

}  // namespace installer
