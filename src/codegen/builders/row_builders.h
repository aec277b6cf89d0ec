#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "codegen/builders/builder_row.h"
#include "codegen/builders/context.h"

// Building blocks of the scalar builder families: register texts that a line
// names by placeholder, and builders made from the rows of a family's table.
namespace zav::codegen {

// A text that is made, and the use of the locals it names recorded, only
// when a formatted line names it: view(context, number) when there is a
// view, else make(context, number).
struct LazyText {
  const BuilderContext* context;
  std::string (*make)(const BuilderContext&, uint32_t);
  uint32_t number = 0;
  std::string_view (*view)(const BuilderContext&, uint32_t) = nullptr;

  std::string text() const { return view != nullptr ? std::string(view(*context, number)) : make(*context, number); }
  void appendTo(std::string& out) const {
    if (view != nullptr) {
      out += view(*context, number);
    } else {
      out += make(*context, number);
    }
  }
};

// Register texts: views into the tables for the numbers they hold.
using TextView = std::string_view (*)(const BuilderContext&, uint32_t);

inline LazyText GprOf(const BuilderContext& c, size_t operand) {
  const uint32_t n = c.operand(operand);
  const TextView view = [](const BuilderContext& b, uint32_t n) { return b.rView(n); };
  return {&c, [](const BuilderContext& b, uint32_t n) { return b.r(n); }, n, n < 32 ? view : nullptr};
}
inline LazyText FprOf(const BuilderContext& c, size_t operand) {
  const uint32_t n = c.operand(operand);
  const TextView view = [](const BuilderContext& b, uint32_t n) { return b.fView(n); };
  return {&c, [](const BuilderContext& b, uint32_t n) { return b.f(n); }, n, n < 32 ? view : nullptr};
}
inline LazyText CrField(const BuilderContext& c, uint32_t field) {
  const TextView view = [](const BuilderContext& b, uint32_t n) { return b.crView(n); };
  return {&c, [](const BuilderContext& b, uint32_t n) { return b.cr(n); }, field, field < 8 ? view : nullptr};
}
inline LazyText XerText(const BuilderContext& c) {
  return {&c, nullptr, 0, [](const BuilderContext& b, uint32_t) { return b.xer(); }};
}
inline LazyText TempText(const BuilderContext& c) {
  return {&c, nullptr, 0, [](const BuilderContext& b, uint32_t) { return b.temp(); }};
}
inline LazyText EaText(const BuilderContext& c) {
  return {&c, nullptr, 0, [](const BuilderContext& b, uint32_t) { return b.ea(); }};
}
inline LazyText CtrText(const BuilderContext& c) {
  return {&c, nullptr, 0, [](const BuilderContext& b, uint32_t) { return b.ctr(); }};
}

// The bits of a CR field in their order (bit 4n + k of CR is member k of
// field n), and the text of CR bit b.
inline constexpr std::string_view kCrBitNames[] = {"lt", "gt", "eq", "so"};

inline std::string CrBitText(const BuilderContext& c, uint32_t bit) {
  return fmt::format("{}.{}", c.cr(bit / 4), kCrBitNames[bit % 4]);
}

// What one placeholder of a row's lines stands for: a text made each time a
// line names it, a number (decimal, or upper-case hexadecimal when the
// placeholder's spec is "X"), or a fixed text.
class Named {
 public:
  Named(std::string_view name, LazyText text) : name_(name), kind_(Kind::kLazy), lazy_(text) {}
  Named(std::string_view name, int32_t value) : name_(name), kind_(Kind::kSigned), signed_(value) {}
  Named(std::string_view name, uint32_t value) : name_(name), kind_(Kind::kUnsigned), unsigned_(value) {}
  Named(std::string_view name, uint64_t value) : name_(name), kind_(Kind::kUnsigned), unsigned_(value) {}
  Named(std::string_view name, const char* text) : name_(name), kind_(Kind::kText), text_(text) {}

  std::string_view name() const { return name_; }
  // Appends the value as the placeholder's spec (empty or "X") asks.
  void appendTo(line_format::LineBuffer& out, std::string_view spec) const;

 private:
  enum class Kind : uint8_t { kLazy, kSigned, kUnsigned, kText };
  std::string_view name_;
  Kind kind_;
  union {
    LazyText lazy_;
    int64_t signed_;
    uint64_t unsigned_;
    std::string_view text_;
  };
};

// Appends `line` with every "{name}" or "{name:X}" replaced by the named
// value ("{{" and "}}" stand for single braces), then a newline.
void AppendRowLine(std::string& out, std::string_view line, std::span<const Named> values);

// Emits each non-empty line of a row with its placeholders replaced by the
// named values.
template <size_t N, typename... Values>
void EmitRowLines(const BuilderContext& c, const std::array<std::string_view, N>& lines, const Values&... values) {
  const Named named[] = {values...};
  for (std::string_view line : lines) {
    if (!line.empty()) AppendRowLine(*c.out, line, named);
  }
}

// One builder per row of a family's table: row I is translated by
// kEmit(context, kTable[I]). Rows name their mnemonic in `mnemonic`.
template <const auto& kTable, auto kEmit, size_t... I>
constexpr auto MakeRowBuilders(std::index_sequence<I...>) {
  return std::array<BuilderRow, sizeof...(I)>{BuilderRow{kTable[I].mnemonic, [](BuilderContext& c) {
    kEmit(c, kTable[I]);
    return true;
  }}...};
}

template <const auto& kTable, auto kEmit>
constexpr auto RowBuilders() {
  return MakeRowBuilders<kTable, kEmit>(std::make_index_sequence<std::size(kTable)>());
}

// The rows of several tables as one.
template <size_t... N>
constexpr auto JoinRows(const std::array<BuilderRow, N>&... tables) {
  std::array<BuilderRow, (N + ...)> joined{};
  size_t at = 0;
  ((std::copy(tables.begin(), tables.end(), joined.begin() + at), at += N), ...);
  return joined;
}

}  // namespace zav::codegen
