/*
 * Parses a subset of TOML by recursive descent into a tree of TomlTable and TomlValue. One
 * TomlCursor is passed through the parsers and carries the position, line and nesting depth.
 * parse_toml loops over the text: a header line sets the current path of key names, and a key line
 * puts its value in the table found at that path. Arrays and inline tables call parse_toml_value
 * again for their contents. The first error ends the parse and is returned with a line number.
 */
#include "toml/toml.h"

#include <limits>

#include "util/text.h"

namespace installer {

namespace {

template <typename T>
using TomlResult = std::expected<T, TomlError>;

// Takes the line from the cursor as it stands, so code that has already moved past a line feed
// must build its TomlError from a saved line instead.
std::unexpected<TomlError> fail(const TomlCursor& c, std::string message) {
  return std::unexpected(TomlError{std::move(message), c.line});
}

bool at_end(const TomlCursor& c) { return c.pos >= c.text.size(); }
// Must not be called at the end of the text; next_is makes that test itself.
char peek(const TomlCursor& c) { return c.text[c.pos]; }
bool next_is(const TomlCursor& c, char ch) { return !at_end(c) && peek(c) == ch; }

// Keeps the line count, so text that may hold a line feed has to be passed through here and not by
// adding to `pos`. Needs a character to be left.
void consume(TomlCursor& c) {
  if (peek(c) == '\n') ++c.line;
  ++c.pos;
}

// Carriage return counts as a blank, so lines that end in CR LF read like those that end in LF.
bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool is_bare_key_char(char ch) { return is_letter(ch) || is_digit(ch) || ch == '-' || ch == '_'; }

void skip_blanks(TomlCursor& c) {
  while (!at_end(c) && is_blank(peek(c))) consume(c);
}

// Stops in front of the line feed, which the caller still needs to end the line and count it.
void skip_comment(TomlCursor& c) {
  if (!next_is(c, '#')) return;
  while (!at_end(c) && peek(c) != '\n') consume(c);
}

// Blanks, line feeds and comments.
void skip_gap(TomlCursor& c) {
  while (!at_end(c)) {
    if (is_blank(peek(c)) || peek(c) == '\n') {
      consume(c);
    } else if (peek(c) == '#') {
      skip_comment(c);
    } else {
      return;
    }
  }
}

// After a header or a value: blanks, an optional comment, then a line feed
// or the end of the text.
TomlResult<void> end_of_line(TomlCursor& c) {
  skip_blanks(c);
  skip_comment(c);
  if (at_end(c)) return {};
  if (peek(c) != '\n') {
    return fail(c, "unexpected '" + char_of_byte(static_cast<unsigned char>(peek(c))) + "' after value");
  }
  consume(c);
  return {};
}

// Counts one level of nesting for as long as it lives.
class DepthGuard {
 public:
  // Counts even when the level turns out too deep; the destructor takes it back on each way out,
  // including error returns.
  explicit DepthGuard(TomlCursor& c) : cursor_(c) { ++cursor_.depth; }
  ~DepthGuard() { --cursor_.depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  // The limit itself is allowed: kTomlMaxDepth nested levels pass and one more fails.
  bool too_deep() const { return cursor_.depth > kTomlMaxDepth; }

 private:
  TomlCursor& cursor_;
};

// Gives -1 for a character that is no hex digit. parse_integer also uses it for decimal and then
// refuses digits of 10 and above.
int hex_value(char ch) {
  if (is_digit(ch)) return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// A number written without underscores, as a signed 64-bit value read
// before the sign is applied.
TomlResult<int64_t> parse_integer(TomlCursor& c) {
  // The first character, a sign or a digit, is taken unseen, then letters, digits and underscores.
  // Taking letters too puts the whole word in the message: "12abc" fails as one number. A dot ends
  // the run, so "1.5" reads as 1 and the caller then fails on the dot.
  const size_t start = c.pos;
  consume(c);
  while (!at_end(c) && (is_letter(peek(c)) || is_digit(peek(c)) || peek(c) == '_')) consume(c);
  std::string number;
  for (const char ch : c.text.substr(start, c.pos - start)) {
    if (ch != '_') number += ch;
  }
  const auto unsupported = [&] { return fail(c, "unsupported number '" + number + "'"); };
  // The sign comes off before the base prefix is looked for, so "-0x10" gives -16.
  const bool negative = number.starts_with('-');
  std::string_view digits = number;
  if (negative) {
    digits.remove_prefix(1);
  } else {
    while (digits.starts_with('+')) digits.remove_prefix(1);
  }
  int base = 10;
  if (digits.starts_with("0x")) {
    base = 16;
    digits.remove_prefix(2);
  }
  if (digits.empty()) return unsupported();
  uint64_t magnitude = 0;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (const char ch : digits) {
    const int digit = hex_value(ch);
    if (digit < 0 || digit >= base) return unsupported();
    // Tested before multiplying, so the magnitude cannot pass the largest int64. With
    // 922337203685477580 read so far, a next digit 7 passes and 8 is refused. The same bound holds
    // for negative numbers, so the negation below cannot overflow.
    if (magnitude > (kMax - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return unsupported();
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  const auto value = static_cast<int64_t>(magnitude);
  return negative ? -value : value;
}

// Line feeds and comments may stand between the items.
TomlResult<std::vector<TomlValue>> parse_array(TomlCursor& c) {
  consume(c);
  DepthGuard depth(c);
  if (depth.too_deep()) return fail(c, "values nest too deeply");
  std::vector<TomlValue> items;
  while (true) {
    skip_gap(c);
    // Tested at the top of each round, which accepts both an empty array and a comma after the
    // last item: [1, 2,] gives two items.
    if (next_is(c, ']')) {
      consume(c);
      return items;
    }
    auto value = parse_toml_value(c);
    if (!value) return std::unexpected(std::move(value.error()));
    items.push_back(std::move(*value));
    skip_gap(c);
    if (next_is(c, ',')) {
      consume(c);
    } else if (next_is(c, ']')) {
      consume(c);
      return items;
    } else {
      return fail(c, "expected ',' or ']' in array");
    }
  }
}

// Skips blanks but not line feeds, so the table must stay on one line, except inside an array it
// holds. After a comma another key is required, so `{a = 1,}` fails with "expected a key".
TomlResult<TomlTable> parse_inline_table(TomlCursor& c) {
  consume(c);
  DepthGuard depth(c);
  if (depth.too_deep()) return fail(c, "values nest too deeply");
  TomlTable table;
  skip_blanks(c);
  if (next_is(c, '}')) {
    consume(c);
    return table;
  }
  while (true) {
    skip_blanks(c);
    auto key = parse_toml_key(c);
    if (!key) return std::unexpected(std::move(key.error()));
    skip_blanks(c);
    if (!next_is(c, '=')) return fail(c, "expected '=' in inline table");
    consume(c);
    skip_blanks(c);
    auto value = parse_toml_value(c);
    if (!value) return std::unexpected(std::move(value.error()));
    if (table.find(*key)) return fail(c, "duplicate key '" + *key + "'");
    table.entries.push_back({std::move(*key), std::move(*value)});
    skip_blanks(c);
    if (next_is(c, ',')) {
      consume(c);
    } else if (next_is(c, '}')) {
      consume(c);
      return table;
    } else {
      return fail(c, "expected ',' or '}' in inline table");
    }
  }
}

// Reads the key path and the end of the line first and touches the tree afterwards, so a malformed
// header adds nothing. A header creates its table even when no keys follow it.
TomlResult<void> parse_header(TomlCursor& c, TomlTable& root, std::vector<std::string>& current) {
  // Saved because end_of_line moves the cursor to the next line, and the errors after it belong to
  // this one.
  const uint64_t header_line = c.line;
  consume(c);
  const bool array_of_tables = next_is(c, '[');
  if (array_of_tables) consume(c);
  std::vector<std::string> path;
  while (true) {
    skip_blanks(c);
    auto key = parse_toml_key(c);
    if (!key) return std::unexpected(std::move(key.error()));
    path.push_back(std::move(*key));
    // Tables opened by headers nest without a DepthGuard, so the length of the path is limited
    // here.
    if (path.size() > kTomlMaxDepth) return fail(c, "table header nests too deeply");
    skip_blanks(c);
    if (next_is(c, '.')) {
      consume(c);
    } else if (next_is(c, ']')) {
      consume(c);
      break;
    } else {
      return fail(c, "bad table header");
    }
  }
  if (array_of_tables) {
    if (!next_is(c, ']')) return fail(c, "expected ']]'");
    consume(c);
  }
  if (auto ended = end_of_line(c); !ended) return ended;

  if (array_of_tables) {
    // For [[a.b]] the parent is `a`. The first such header creates the array `b` with one empty
    // table, and a later one appends another. table_at_path goes to the last item, so the keys
    // that follow land in the newest table.
    const std::vector<std::string> parent_path(path.begin(), path.end() - 1);
    auto parent = table_at_path(root, parent_path, header_line);
    if (!parent) return std::unexpected(std::move(parent.error()));
    TomlValue* existing = (*parent)->find(path.back());
    if (existing == nullptr) {
      (*parent)->entries.push_back({path.back(), TomlValue{std::vector<TomlValue>{TomlValue{TomlTable{}}}}});
    } else if (auto* items = std::get_if<std::vector<TomlValue>>(&existing->data)) {
      items->push_back(TomlValue{TomlTable{}});
    } else {
      return std::unexpected(TomlError{"'" + path.back() + "' is not an array of tables", header_line});
    }
  } else if (auto table = table_at_path(root, path, header_line); !table) {
    return std::unexpected(std::move(table.error()));
  }
  current = std::move(path);
  return {};
}

// The table is looked up again for each key from the names in `current`. A kept pointer would not
// do, since adding entries can make a vector move the tables it holds.
TomlResult<void> parse_key_value(TomlCursor& c, TomlTable& root, const std::vector<std::string>& current) {
  auto key = parse_toml_key(c);
  if (!key) return std::unexpected(std::move(key.error()));
  skip_blanks(c);
  if (next_is(c, '.')) return fail(c, "dotted keys are not supported; use a [table] header");
  if (!next_is(c, '=')) return fail(c, "expected '=' after '" + *key + "'");
  consume(c);
  skip_blanks(c);
  auto value = parse_toml_value(c);
  if (!value) return std::unexpected(std::move(value.error()));
  // The line on which the value ends, saved before end_of_line steps past it. For an array over
  // several lines this is the line of the closing bracket.
  const uint64_t value_line = c.line;
  if (auto ended = end_of_line(c); !ended) return ended;
  auto table = table_at_path(root, current, value_line);
  if (!table) return std::unexpected(std::move(table.error()));
  if ((*table)->find(*key)) return std::unexpected(TomlError{"duplicate key '" + *key + "'", value_line});
  (*table)->entries.push_back({std::move(*key), std::move(*value)});
  return {};
}

}  // namespace

// A linear search that gives the first match, or null. The pointer is valid until entries are
// added to or removed from this table.
const TomlValue* TomlTable::find(std::string_view key) const {
  for (const TomlEntry& entry : entries) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

// Casting away const is allowed because this overload is called on a table that is not const.
TomlValue* TomlTable::find(std::string_view key) {
  return const_cast<TomlValue*>(static_cast<const TomlTable*>(this)->find(key));
}

std::string TomlError::text() const { return "line " + std::to_string(line) + ": " + message; }

// An empty `current` means the root, so keys before the first header go there. Each round consumes
// text or returns an error, so the loop ends.
std::expected<TomlTable, TomlError> parse_toml(std::string_view text) {
  TomlCursor c{text};
  TomlTable root;
  std::vector<std::string> current;
  while (true) {
    skip_gap(c);
    if (at_end(c)) return root;
    auto parsed = peek(c) == '[' ? parse_header(c, root, current) : parse_key_value(c, root, current);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
  }
}

// A quoted key may hold characters that a bare one cannot, and a dot in it does not split it:
// "a.b" = 1 sets one key.
std::expected<std::string, TomlError> parse_toml_key(TomlCursor& c) {
  if (next_is(c, '"')) return parse_basic_string(c);
  if (next_is(c, '\'')) return parse_literal_string(c);
  const size_t start = c.pos;
  while (!at_end(c) && is_bare_key_char(peek(c))) consume(c);
  if (c.pos == start) return fail(c, "expected a key");
  return std::string(c.text.substr(start, c.pos - start));
}

// Chooses the parser by the first character and leaves the cursor just behind the value; what may
// follow is for the caller to check.
std::expected<TomlValue, TomlError> parse_toml_value(TomlCursor& c) {
  if (at_end(c)) return fail(c, "expected a value");
  const char first = peek(c);
  const std::string_view rest = c.text.substr(c.pos);
  const auto wrap = [](auto&& parsed) -> std::expected<TomlValue, TomlError> {
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return TomlValue{std::move(*parsed)};
  };
  if (first == '"') {
    // Has to come first: parse_basic_string would take the first two quotes for an empty string.
    if (rest.starts_with("\"\"\"")) return fail(c, "multi-line strings are not supported");
    return wrap(parse_basic_string(c));
  }
  if (first == '\'') return wrap(parse_literal_string(c));
  for (const auto& [word, value] : {std::pair{std::string_view("true"), true}, std::pair{std::string_view("false"), false}}) {
    // Matches a prefix, so "truest" reads as true and the caller then fails on the "s". The words
    // hold no line feed, so `pos` may be moved directly.
    if (rest.starts_with(word)) {
      c.pos += word.size();
      return TomlValue{value};
    }
  }
  if (first == '+' || first == '-' || is_digit(first)) return wrap(parse_integer(c));
  if (first == '[') return wrap(parse_array(c));
  if (first == '{') return wrap(parse_inline_table(c));
  return fail(c, "expected a value");
}

// Expects the cursor on the opening quote. A line feed inside the string is an error and is not
// consumed, so the message names the line of the string.
std::expected<std::string, TomlError> parse_basic_string(TomlCursor& c) {
  consume(c);
  std::string out;
  while (true) {
    if (at_end(c) || peek(c) == '\n') return fail(c, "unterminated string");
    const char ch = peek(c);
    if (ch == '"') {
      consume(c);
      // Checked on the finished text, which includes the bytes that the escapes added.
      if (!is_valid_utf8(out)) return fail(c, "string is not UTF-8");
      return out;
    }
    if (ch != '\\') {
      out += ch;
      consume(c);
      continue;
    }
    consume(c);
    if (at_end(c)) return fail(c, "unknown escape in string");
    const char escape = peek(c);
    static constexpr std::pair<char, char> kEscapes[] = {{'\\', '\\'}, {'"', '"'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};
    bool simple = false;
    // `escape` is a copy, so going on through the list after a match does not test the character
    // that follows.
    for (const auto& [letter, replacement] : kEscapes) {
      if (escape == letter) {
        out += replacement;
        consume(c);
        simple = true;
      }
    }
    if (simple) continue;
    if (escape != 'u') return fail(c, "unknown escape in string");
    consume(c);
    // `pos` is at most the size here, so the subtraction cannot wrap.
    if (c.text.size() - c.pos < 4) return fail(c, "bad \\u");
    char32_t cp = 0;
    for (size_t i = 0; i < 4; ++i) {
      const int digit = hex_value(c.text[c.pos + i]);
      if (digit < 0) return fail(c, "bad \\u escape");
      cp = cp * 16 + static_cast<char32_t>(digit);
    }
    // Surrogates are refused and not joined in pairs, so an escape reaches code points up to FFFF;
    // higher ones have to be written directly in UTF-8.
    if (cp >= 0xD800 && cp <= 0xDFFF) return fail(c, "bad code point");
    c.pos += 4;
    append_utf8(out, cp);
  }
}

// Backslashes are ordinary characters here: 'C:\new' keeps its backslash and its "n". There is no
// way to write a single quote inside.
std::expected<std::string, TomlError> parse_literal_string(TomlCursor& c) {
  consume(c);
  const size_t start = c.pos;
  while (true) {
    if (at_end(c) || peek(c) == '\n') return fail(c, "unterminated string");
    if (peek(c) == '\'') break;
    consume(c);
  }
  std::string out(c.text.substr(start, c.pos - start));
  consume(c);
  return out;
}

// Walks from the root and creates the tables that are missing. An array of tables is entered at
// its last item, so [a.b] after two [[a]] headers belongs to the second. With no keys the result
// is the root. Use the pointer before more entries are added along the path, since those can move
// the table.
std::expected<TomlTable*, TomlError> table_at_path(TomlTable& root, const std::vector<std::string>& keys,
                                                   uint64_t line) {
  TomlTable* table = &root;
  for (const std::string& key : keys) {
    TomlValue* value = table->find(key);
    if (value == nullptr) {
      table->entries.push_back({key, TomlValue{TomlTable{}}});
      // Taken after push_back, which may have moved the entries.
      value = &table->entries.back().value;
    }
    if (auto* child = std::get_if<TomlTable>(&value->data)) {
      table = child;
      continue;
    }
    auto* items = std::get_if<std::vector<TomlValue>>(&value->data);
    TomlTable* last = items && !items->empty() ? std::get_if<TomlTable>(&items->back().data) : nullptr;
    // Covers plain values, empty arrays and arrays whose last item is no table.
    if (last == nullptr) return std::unexpected(TomlError{"'" + key + "' is not a table", line});
    table = last;
  }
  return table;
}

}  // namespace installer
