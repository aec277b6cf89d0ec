#include "corvane/commands/escaped_text.h"

#include <fmt/format.h>

namespace corvane::cli {

std::string EscapeTomlString(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 0x08: escaped += "\\b"; break;
      case 0x09: escaped += "\\t"; break;
      case 0x0A: escaped += "\\n"; break;
      case 0x0C: escaped += "\\f"; break;
      case 0x0D: escaped += "\\r"; break;
      case 0x22: escaped += "\\\""; break;
      case 0x5C: escaped += "\\\\"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          escaped += fmt::format("\\u{:04X}", byte);
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

nlohmann::json EscapeDataStrings(const nlohmann::json& data, std::string (*escape)(std::string_view)) {
  if (data.is_string()) return escape(data.get_ref<const std::string&>());
  if (!data.is_structured()) return data;
  nlohmann::json copy = data;
  for (auto& item : copy.items()) item.value() = EscapeDataStrings(item.value(), escape);
  return copy;
}

}  // namespace corvane::cli
