/*
 * Expands a format text into the output string, copying literal runs through a stack buffer and
 * handing each field to its argument's fast writer, or to fmt when that declines the spec. A text
 * it cannot read leaves the output as it was and returns false, so that the caller can let fmt
 * format the whole line.
 */
#include "codegen/builders/line_format.h"

#include <algorithm>
#include <charconv>

namespace zav::codegen::line_format {
namespace {

// The hexadecimal spec's width (0 for none) and case; false when the spec is
// not "X", "x", "0<width>X" or "0<width>x".
bool ParseHexSpec(std::string_view spec, size_t& width, bool& upper) {
  if (spec.empty() || (spec.back() != 'X' && spec.back() != 'x')) return false;
  upper = spec.back() == 'X';
  spec.remove_suffix(1);
  width = 0;
  if (spec.empty()) return true;
  if (spec.front() != '0' || spec.size() == 1) return false;
  spec.remove_prefix(1);
  // The number must fill the rest of the spec: "08X" gives width 8, while trailing characters make
  // the parse fail.
  const auto [end, error] = std::from_chars(spec.data(), spec.data() + spec.size(), width);
  return error == std::errc() && end == spec.data() + spec.size();
}

}  // namespace

// Returns false before writing anything, so the caller can pass the same field to fmt. The value
// 42 with "08X" gives the digits "2a", raised to "2A" and preceded by six zeros.
bool AppendInteger(LineBuffer& out, uint64_t magnitude, bool negative, std::string_view spec) {
  char digits[24];
  if (spec.empty()) {
    if (negative) out.put('-');
    out.put({digits, std::to_chars(digits, digits + sizeof(digits), magnitude).ptr});
    return true;
  }
  size_t width = 0;
  bool upper = false;
  if (negative || !ParseHexSpec(spec, width, upper)) return false;
  char* const end = std::to_chars(digits, digits + sizeof(digits), magnitude, 16).ptr;
  if (upper) {
    for (char* p = digits; p != end; ++p) {
      if (*p >= 'a') *p = static_cast<char>(*p - 'a' + 'A');
    }
  }
  for (size_t length = static_cast<size_t>(end - digits); length < width; ++length) out.put('0');
  out.put({digits, end});
  return true;
}

bool Format(std::string& out, std::string_view format, std::span<const Arg> args) {
  // The inner block destroys the buffer before the resize below; a later flush would put partial
  // text back.
  const size_t start = out.size();
  {
    LineBuffer line(out);
    size_t next_argument = 0;
    const char* at = format.data();
    const char* const end = at + format.size();
    while (true) {
      const char* const brace = NextBrace(at, end);
      line.put(std::string_view(at, static_cast<size_t>(brace - at)));
      at = brace;
      if (at == end) return true;
      if (at + 1 != end && at[1] == *at) {
        line.put(*at);
        at += 2;
        continue;
      }
      if (*at == '}') break;
      const char* const close = std::find(at, end, '}');
      if (close == end) break;
      if (std::find(at + 1, close, '{') != close) break;
      const char* const colon = std::find(at + 1, close, ':');
      const std::string_view index_text(at + 1, static_cast<size_t>(colon - at - 1));
      const std::string_view spec =
          colon == close ? std::string_view() : std::string_view(colon + 1, static_cast<size_t>(close - colon - 1));
      size_t index = next_argument++;
      if (!index_text.empty()) {
        const auto [stop, error] = std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
        if (error != std::errc() || stop != index_text.data() + index_text.size()) break;
      }
      if (index >= args.size()) break;
      const Arg& arg = args[index];
      // Calling text() flushes the gathered characters first, so fmt's output lands after them.
      if (!arg.append(line, arg.value, spec)) arg.append_with_fmt(line.text(), arg.value, spec);
      at = close + 1;
    }
  }
  out.resize(start);
  return false;
}

}  // namespace zav::codegen::line_format
