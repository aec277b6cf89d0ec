#include "codegen/builders/row_builders.h"

#include <algorithm>
#include <charconv>

namespace zav::codegen {
namespace {

template <typename Integer>
void AppendNumber(line_format::LineBuffer& out, Integer value, int base) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof(digits), value, base).ptr;
  if (base == 16) {
    for (char* p = digits; p != end; ++p) {
      if (*p >= 'a') *p = static_cast<char>(*p - 'a' + 'A');
    }
  }
  out.put({digits, end});
}

// Names are a few characters long: compared in place, not through memcmp.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

const Named* Find(std::span<const Named> values, std::string_view name) {
  for (const Named& candidate : values) {
    if (SameName(candidate.name(), name)) return &candidate;
  }
  return nullptr;
}

}  // namespace

void Named::appendTo(line_format::LineBuffer& out, std::string_view spec) const {
  if (!spec.empty() && spec != "X") throw fmt::format_error(fmt::format("unsupported row placeholder spec '{}'", spec));
  const int base = spec.empty() ? 10 : 16;
  switch (kind_) {
    case Kind::kLazy:
      out.put(lazy_.make(*lazy_.context, lazy_.number));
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
      out.put(text_);
      return;
  }
}

void AppendRowLine(std::string& out, std::string_view line, std::span<const Named> values) {
  line_format::LineBuffer text(out);
  const char* at = line.data();
  const char* const end = at + line.size();
  while (at != end) {
    const char* const brace = line_format::NextBrace(at, end);
    text.put(std::string_view(at, static_cast<size_t>(brace - at)));
    at = brace;
    if (at == end) break;
    if (at + 1 != end && at[1] == *at) {
      text.put(*at);
      at += 2;
      continue;
    }
    const char* const close = *at == '{' ? std::find(at, end, '}') : end;
    if (close == end) throw fmt::format_error(fmt::format("unmatched brace in row line '{}'", line));
    const char* const colon = std::find(at + 1, close, ':');
    const std::string_view name(at + 1, static_cast<size_t>(colon - at - 1));
    const std::string_view spec = colon == close ? std::string_view() : std::string_view(colon + 1, close - colon - 1);
    const Named* value = name.empty() ? nullptr : Find(values, name);
    if (value == nullptr) throw fmt::format_error(fmt::format("no value named '{}' for row line '{}'", name, line));
    value->appendTo(text, spec);
    at = close + 1;
  }
  text.put('\n');
}

}  // namespace zav::codegen
