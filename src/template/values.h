#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace corvane::tmpl::detail {

// A JSON number as the engine computes with it: integers that fit in 64
// signed bits stay integers, everything else is a double.
struct Number {
  bool integral = false;
  std::int64_t integer = 0;
  double real = 0.0;

  double AsDouble() const { return integral ? static_cast<double>(integer) : real; }
};

// Empty when the value is not a number.
std::optional<Number> ToNumber(const nlohmann::json& value);

// false, 0, null and empty arrays and objects are false; every string,
// the empty one too, is true.
bool Truthy(const nlohmann::json& value);

// The text of a value in the output: strings as they are, null as nothing,
// everything else as compact JSON (invalid UTF-8 in it replaced).
void AppendText(std::string& out, const nlohmann::json& value);

// The kind of a value for messages: "a string", "an integer", "null"...
std::string Describe(const nlohmann::json& value);

}  // namespace corvane::tmpl::detail
