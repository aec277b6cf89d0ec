/*
 * Judges single entry names, not whole paths, in two stages, and quotes names for messages. The
 * second check relies on the first: it does not look for slashes, colons or low control characters
 * itself, and it expects valid UTF-8.
 */
#include "iso/disc_names.h"

#include "util/path_rules.h"
#include "util/text.h"

namespace installer {

bool readable_disc_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

std::optional<std::string> unsafe_disc_name_reason(std::string_view name) {
  if (name.ends_with('.')) return "it ends with a dot";
  if (name.ends_with(' ')) return "it ends with a space";
  for (const char c : name) {
    if (std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
      return "it holds the character " + std::string(1, c);
    }
  }
  // U+007F to U+009F, the control characters above ASCII's first 32.
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    // U+0085, for example, is stored as C2 85 and is refused, while C2 A0 passes. In valid UTF-8
    // the byte C2 only starts a character, so the pair cannot straddle two.
    if (byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) return "it holds a control character";
  }
  if (auto reason = unsafe_relative_path_reason(name)) return "it is a " + *reason;
  return std::nullopt;
}

std::string quoted_name(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace installer
