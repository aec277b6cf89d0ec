/*
 * Escapes text for insertion into generated files: one function encodes a single string for TOML,
 * the other applies a given escape function throughout a JSON value.
 */
#include "corvane/commands/escaped_text.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

namespace corvane::cli {
namespace {

struct ShortEscape {
  char byte;
  std::string_view text;
};

// The bytes that a TOML basic string writes with an escape of their own.
constexpr ShortEscape kShortEscapes[] = {
    {'\b', "\\b"}, {'\t', "\\t"}, {'\n', "\\n"},  {'\f', "\\f"},
    {'\r', "\\r"}, {'"', "\\\""}, {'\\', "\\\\"},
};

}  // namespace

std::string EscapeTomlString(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto* short_escape = std::find_if(std::begin(kShortEscapes), std::end(kShortEscapes),
                                            [c](const ShortEscape& e) { return e.byte == c; });
    const auto byte = static_cast<unsigned char>(c);
    if (short_escape != std::end(kShortEscapes)) {
      escaped += short_escape->text;
    } else if (byte < 0x20 || byte == 0x7F) {
      escaped += fmt::format("\\u{:04X}", byte);
    } else {
      escaped += c;
    }
  }
  return escaped;
}

nlohmann::json EscapeDataStrings(const nlohmann::json& data,
                                 std::string (*escape)(std::string_view)) {
  if (data.is_string()) return escape(data.get_ref<const std::string&>());
  if (!data.is_structured()) return data;
  // Starting from a copy keeps keys and array order; the recursion then overwrites the children in
  // place.
  nlohmann::json copy = data;
  for (auto& item : copy.items()) item.value() = EscapeDataStrings(item.value(), escape);
  return copy;
}

}  // namespace corvane::cli
