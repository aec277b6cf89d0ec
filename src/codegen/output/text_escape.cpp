/*
 * Turns configured texts into literal contents for generated C++ and CMake files, byte by byte and
 * without looking at encodings, and tests names for identifier form.
 */
#include "codegen/output/text_escape.h"

#include <fmt/format.h>

namespace zav::codegen {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string EscapeCppString(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes such as 0xC3 are negative and would pass the test for
    // control bytes; as unsigned values they stay above it.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      escaped += '\\';
      escaped += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      // Three octal digits always, so a following digit cannot extend it.
      escaped += fmt::format("\\{:03o}", byte);
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string EscapeCmakeString(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
      case '"':
      // An unescaped "$" could start a variable reference, which CMake expands inside quoted
      // arguments.
      case '$':
        escaped += '\\';
        escaped += c;
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\t':
        escaped += "\\t";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

bool IsIdentifier(std::string_view text) {
  // The empty test comes first because front() needs at least one character.
  if (text.empty() || IsAsciiDigit(text.front())) return false;
  for (const char c : text) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_') return false;
  }
  return true;
}

}  // namespace zav::codegen
