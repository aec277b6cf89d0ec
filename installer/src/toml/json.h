#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/error_context.h"

// The reader of the JSON answers of the GitHub REST API. Strict about
// structure; every number is a double; objects keep duplicate keys.
namespace installer {

struct JsonValue;
struct JsonMember;

struct JsonNull {
  bool operator==(const JsonNull&) const = default;
};

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  std::variant<JsonNull, bool, double, std::string, std::vector<JsonValue>, std::vector<JsonMember>> data;

  Kind kind() const { return static_cast<Kind>(data.index()); }
  const bool* boolean() const { return std::get_if<bool>(&data); }
  const double* number() const { return std::get_if<double>(&data); }
  const std::string* string() const { return std::get_if<std::string>(&data); }
  const std::vector<JsonValue>* array() const { return std::get_if<std::vector<JsonValue>>(&data); }
  const std::vector<JsonMember>* object() const { return std::get_if<std::vector<JsonMember>>(&data); }
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Arrays and objects deeper than this are refused ("nesting too deep").
inline constexpr unsigned kJsonMaxDepth = 256;

// "bad JSON: {} at byte {}", "bad JSON: bad \u escape at byte {}" or
// "bad JSON: invalid UTF-8 in a string".
Result<JsonValue> parse_json(std::string_view text);

// The value of the first member with the key, when the value is an object.
const JsonValue* json_object_get(const JsonValue& value, std::string_view key);

}  // namespace installer
