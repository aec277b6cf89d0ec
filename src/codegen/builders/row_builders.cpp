#include "codegen/builders/row_builders.h"

#include <charconv>

namespace zav::codegen {
namespace {

template <typename Integer>
void AppendNumber(std::string& out, Integer value, int base) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof(digits), value, base).ptr;
  if (base == 16) {
    for (char* p = digits; p != end; ++p) {
      if (*p >= 'a') *p = static_cast<char>(*p - 'a' + 'A');
    }
  }
  out.append(digits, end);
}

}  // namespace

void Named::appendTo(std::string& out, std::string_view spec) const {
  if (!spec.empty() && spec != "X") throw fmt::format_error(fmt::format("unsupported row placeholder spec '{}'", spec));
  const int base = spec.empty() ? 10 : 16;
  switch (kind_) {
    case Kind::kLazy:
      lazy_.appendTo(out);
      return;
    case Kind::kSigned:
      if (base == 16) {
        AppendNumber(out, static_cast<uint64_t>(signed_), base);
      } else {
        AppendNumber(out, signed_, base);
      }
      return;
    case Kind::kUnsigned:
      AppendNumber(out, unsigned_, base);
      return;
    case Kind::kText:
      out += text_;
      return;
  }
}

void AppendRowLine(std::string& out, std::string_view line, std::span<const Named> values) {
  size_t at = 0;
  while (at < line.size()) {
    size_t brace = at;
    while (brace < line.size() && line[brace] != '{' && line[brace] != '}') ++brace;
    out.append(line.data() + at, brace - at);
    if (brace == line.size()) break;
    if (brace + 1 < line.size() && line[brace + 1] == line[brace]) {
      out.push_back(line[brace]);
      at = brace + 2;
      continue;
    }
    const size_t close = line[brace] == '{' ? line.find('}', brace) : std::string_view::npos;
    if (close == std::string_view::npos) throw fmt::format_error(fmt::format("unmatched brace in row line '{}'", line));
    const std::string_view field = line.substr(brace + 1, close - brace - 1);
    const size_t colon = field.find(':');
    const std::string_view name = field.substr(0, colon);
    const std::string_view spec = colon == std::string_view::npos ? std::string_view() : field.substr(colon + 1);
    const Named* value = nullptr;
    for (const Named& candidate : values) {
      if (candidate.name() == name) {
        value = &candidate;
        break;
      }
    }
    if (value == nullptr) throw fmt::format_error(fmt::format("no value named '{}' for row line '{}'", name, line));
    value->appendTo(out, spec);
    at = close + 1;
  }
  out.push_back('\n');
}

}  // namespace zav::codegen
