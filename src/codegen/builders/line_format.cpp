#include "codegen/builders/line_format.h"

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
  const auto [end, error] = std::from_chars(spec.data(), spec.data() + spec.size(), width);
  return error == std::errc() && end == spec.data() + spec.size();
}

}  // namespace

bool AppendInteger(std::string& out, uint64_t magnitude, bool negative, std::string_view spec) {
  char digits[24];
  if (spec.empty()) {
    if (negative) out.push_back('-');
    out.append(digits, std::to_chars(digits, digits + sizeof(digits), magnitude).ptr);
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
  const size_t length = static_cast<size_t>(end - digits);
  if (width > length) out.append(width - length, '0');
  out.append(digits, end);
  return true;
}

bool Format(std::string& out, std::string_view format, std::span<const Arg> args) {
  const size_t start = out.size();
  size_t next_argument = 0;
  size_t at = 0;
  while (true) {
    size_t brace = at;
    while (brace < format.size() && format[brace] != '{' && format[brace] != '}') ++brace;
    out.append(format.data() + at, brace - at);
    if (brace == format.size()) return true;
    const bool doubled = brace + 1 < format.size() && format[brace + 1] == format[brace];
    if (doubled) {
      out.push_back(format[brace]);
      at = brace + 2;
      continue;
    }
    const size_t close = format[brace] == '{' ? format.find('}', brace) : std::string_view::npos;
    if (close == std::string_view::npos) break;
    const std::string_view field = format.substr(brace + 1, close - brace - 1);
    if (field.find('{') != std::string_view::npos) break;
    const size_t colon = field.find(':');
    const std::string_view index_text = field.substr(0, colon);
    const std::string_view spec = colon == std::string_view::npos ? std::string_view() : field.substr(colon + 1);
    size_t index = next_argument++;
    if (!index_text.empty()) {
      const auto [end, error] = std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
      if (error != std::errc() || end != index_text.data() + index_text.size()) break;
    }
    if (index >= args.size()) break;
    const Arg& arg = args[index];
    if (!arg.append(out, arg.value, spec)) arg.append_with_fmt(out, arg.value, spec);
    at = close + 1;
  }
  out.resize(start);
  return false;
}

}  // namespace zav::codegen::line_format
