#include "codegen/builders/row_builders.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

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
      if (lazy_.view != nullptr) {
        out.put(lazy_.view(*lazy_.context, lazy_.number));
      } else {
        out.put(lazy_.make(*lazy_.context, lazy_.number));
      }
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

namespace {

// A row line split into its parts: literal text, each followed by the
// placeholder after it (none after the last).
struct LinePart {
  std::string_view literal;
  bool placeholder = false;  // whether a placeholder follows the literal
  std::string_view name;
  std::string_view spec;
  size_t hint = 0;  // where the name stood among the values last time
};

std::vector<LinePart> Split(std::string_view line) {
  std::vector<LinePart> parts;
  std::string literal;
  const char* at = line.data();
  const char* const end = at + line.size();
  // A literal is a view into the line unless an escaped brace interrupts
  // it; then it is kept in `escaped`, which outlives the parts.
  static thread_local std::vector<std::unique_ptr<std::string>> escaped;
  const char* literal_start = at;
  bool literal_copied = false;
  const auto literal_view = [&](const char* stop) -> std::string_view {
    if (!literal_copied) return std::string_view(literal_start, static_cast<size_t>(stop - literal_start));
    literal.append(literal_start, stop);
    escaped.push_back(std::make_unique<std::string>(std::move(literal)));
    literal.clear();
    literal_copied = false;
    return *escaped.back();
  };
  while (at != end) {
    const char* const brace = line_format::NextBrace(at, end);
    at = brace;
    if (at == end) break;
    if (at + 1 != end && at[1] == *at) {
      literal.append(literal_start, at + 1);
      literal_copied = true;
      at += 2;
      literal_start = at;
      continue;
    }
    const char* const close = *at == '{' ? std::find(at, end, '}') : end;
    if (close == end) throw fmt::format_error(fmt::format("unmatched brace in row line '{}'", line));
    const char* const colon = std::find(at + 1, close, ':');
    LinePart part;
    part.literal = literal_view(at);
    part.placeholder = true;
    part.name = std::string_view(at + 1, static_cast<size_t>(colon - at - 1));
    part.spec = colon == close ? std::string_view() : std::string_view(colon + 1, close - colon - 1);
    parts.push_back(part);
    at = close + 1;
    literal_start = at;
  }
  LinePart last;
  last.literal = literal_view(end);
  parts.push_back(last);
  return parts;
}

// The parts of a line, split on its first use. Row lines are constants of
// the builder tables, so a line's address names it. The lines met last are
// found again through a small table by address, before the map is asked.
std::vector<LinePart>& Parts(std::string_view line) {
  struct Recent {
    const char* line = nullptr;
    std::vector<LinePart>* parts = nullptr;
  };
  static thread_local std::unordered_map<const char*, std::vector<LinePart>> split;
  static thread_local std::array<Recent, 256> recent;
  Recent& slot = recent[(reinterpret_cast<uintptr_t>(line.data()) >> 3) % recent.size()];
  if (slot.line == line.data()) return *slot.parts;
  auto found = split.find(line.data());
  if (found == split.end()) found = split.emplace(line.data(), Split(line)).first;
  slot = {line.data(), &found->second};
  return found->second;
}

}  // namespace

void AppendRowLine(std::string& out, std::string_view line, std::span<const Named> values) {
  line_format::LineBuffer text(out);
  for (LinePart& part : Parts(line)) {
    text.put(part.literal);
    if (!part.placeholder) continue;
    const Named* value = part.hint < values.size() && SameName(values[part.hint].name(), part.name)
                             ? &values[part.hint]
                             : Find(values, part.name);
    if (value == nullptr) throw fmt::format_error(fmt::format("no value named '{}' for row line '{}'", part.name, line));
    part.hint = static_cast<size_t>(value - values.data());
    value->appendTo(text, part.spec);
  }
  text.put('\n');
}

}  // namespace zav::codegen
