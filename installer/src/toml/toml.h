#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The reader of the TOML subset that port manifests are written in:
// comments, bare and quoted keys, [table] and [[array]] headers with dotted
// paths, basic and literal strings, 64-bit integers, booleans, arrays and
// one-line inline tables. Anything else is refused with a message and a
// line number.
namespace installer {

struct TomlValue;
struct TomlEntry;

// Entries in the order their keys first appeared; keys are unique and
// compared byte for byte.
struct TomlTable {
  std::vector<TomlEntry> entries;

  const TomlValue* find(std::string_view key) const;
  TomlValue* find(std::string_view key);
};

struct TomlValue {
  enum class Kind { String, Integer, Boolean, Array, Table };
  std::variant<std::string, int64_t, bool, std::vector<TomlValue>, TomlTable> data;

  Kind kind() const { return static_cast<Kind>(data.index()); }
  const std::string* string() const { return std::get_if<std::string>(&data); }
  const int64_t* integer() const { return std::get_if<int64_t>(&data); }
  const bool* boolean() const { return std::get_if<bool>(&data); }
  const std::vector<TomlValue>* array() const { return std::get_if<std::vector<TomlValue>>(&data); }
  const TomlTable* table() const { return std::get_if<TomlTable>(&data); }
};

struct TomlEntry {
  std::string key;
  TomlValue value;
};

struct TomlError {
  std::string message;
  uint64_t line = 0;

  // "line {}: {}"
  std::string text() const;
};

// The reader's position: the text, the byte offset and the line (from 1,
// one more for every line feed consumed), and the nesting of the values
// being read.
struct TomlCursor {
  std::string_view text;
  size_t pos = 0;
  uint64_t line = 1;
  unsigned depth = 0;
};

// Arrays and inline tables deeper than this, and table headers with more
// keys than this, are refused, so that a hostile document cannot exhaust
// the stack (while reading, or while its tree is released).
inline constexpr unsigned kTomlMaxDepth = 128;

std::expected<TomlTable, TomlError> parse_toml(std::string_view text);

std::expected<std::string, TomlError> parse_toml_key(TomlCursor& cursor);
std::expected<TomlValue, TomlError> parse_toml_value(TomlCursor& cursor);
std::expected<std::string, TomlError> parse_basic_string(TomlCursor& cursor);
std::expected<std::string, TomlError> parse_literal_string(TomlCursor& cursor);
std::expected<TomlTable*, TomlError> table_at_path(TomlTable& root, const std::vector<std::string>& keys,
                                                   uint64_t line);

}  // namespace installer
