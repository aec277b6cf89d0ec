#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The texts of the guest registers as the emitted code names them ("r14",
// "ctx.r14"), made at compile time.
namespace zav::codegen::register_names {

struct Name {
  char text[8] = {};  // the longest is "ctx.v127"
  uint8_t size = 0;

  constexpr std::string_view view() const { return {text, size}; }
};

template <size_t N>
constexpr std::array<Name, N> Table(std::string_view prefix) {
  std::array<Name, N> names{};
  for (size_t n = 0; n < N; ++n) {
    Name& name = names[n];
    for (char c : prefix) name.text[name.size++] = c;
    char digits[3];
    size_t count = 0;
    for (size_t rest = n; count == 0 || rest != 0; rest /= 10) digits[count++] = static_cast<char>('0' + rest % 10);
    while (count != 0) name.text[name.size++] = digits[--count];
  }
  return names;
}

// Local and context texts of each register file, by register number.
inline constexpr auto kGprLocal = Table<32>("r");
inline constexpr auto kGprContext = Table<32>("ctx.r");
inline constexpr auto kFprLocal = Table<32>("f");
inline constexpr auto kFprContext = Table<32>("ctx.f");
inline constexpr auto kVectorLocal = Table<128>("v");
inline constexpr auto kVectorContext = Table<128>("ctx.v");
inline constexpr auto kCrLocal = Table<8>("cr");
inline constexpr auto kCrContext = Table<8>("ctx.cr");

static_assert(kVectorContext[127].view() == "ctx.v127" && kGprLocal[0].view() == "r0" && kCrContext[7].view() == "ctx.cr7");

}  // namespace zav::codegen::register_names
