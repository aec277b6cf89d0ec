/*
 * Stateless helpers that settle what a JSON value means to the engine: as a number, as a
 * condition, as output text and as a word in error messages.
 */
#include "template/values.h"

#include <limits>

namespace corvane::tmpl::detail {

std::optional<Number> ToNumber(const nlohmann::json& value) {
  // Tested first because is_number_integer() is also true for unsigned values. From 2^63 up a
  // value no longer fits in int64_t and becomes a double, which can round it.
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<std::uint64_t>();
    if (unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Number{true, static_cast<std::int64_t>(unsigned_value), 0.0};
    }
    return Number{false, 0, static_cast<double>(unsigned_value)};
  }
  if (value.is_number_integer()) return Number{true, value.get<std::int64_t>(), 0.0};
  if (value.is_number_float()) return Number{false, 0, value.get<double>()};
  return std::nullopt;
}

bool Truthy(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value != 0;
  if (value.is_null()) return false;
  // empty() is false for a string of any length, so strings end up true here.
  return !value.empty();
}

void AppendText(std::string& out, const nlohmann::json& value) {
  if (value.is_string()) {
    out += value.get_ref<const std::string&>();
  } else if (!value.is_null()) {
    // With its default error handler dump() would throw on invalid UTF-8. Strings inside arrays or
    // objects get quotes, unlike a string on its own.
    out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

std::string Describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "an integer";
    case nlohmann::json::value_t::number_float: return "a floating-point number";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    default: return "a binary value";
  }
}

}  // namespace corvane::tmpl::detail
