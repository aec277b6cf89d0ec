/*
 * Reads the text of case rows into a guest state and memory blocks. Text is split into items, each
 * item is cut at its first '=', and the name decides which parser reads the value and where it is
 * stored. Items are applied in order to the caller's objects, so a later one overwrites an earlier
 * one in the same register, and those before a failing item stay applied.
 */
#include "groundtruth/state_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace gt {
namespace {

constexpr int kCodeInput = 8;

// A minus sign is taken off first and the magnitude negated modulo 2^64, so "-1" gives
// 0xFFFFFFFFFFFFFFFF and "-0x10" is accepted as -16.
zav::Expected<uint64_t> ParseU64(std::string_view text) {
  const std::string_view original = text;
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  int radix = 10;
  // A bare "0x" is too short for the prefix, so it is read as decimal and fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
  // from_chars stops quietly at the first character it can't use, so `end` must be checked to
  // refuse "12z". A value over 64 bits comes back as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return zav::MakeError(kCodeInput, "'{}' is not a number", original);
  }
  return negative ? ~value + 1 : value;
}

// The result of from_chars must cover the whole text, and a leading '+' is accepted only in
// "+inf".
zav::Expected<double> ParseDouble(std::string_view text) {
  if (text == "inf" || text == "+inf") return HUGE_VAL;
  if (text == "-inf") return -HUGE_VAL;
  if (text == "nan") return std::nan("");
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return zav::MakeError(kCodeInput, "'{}' is not a floating-point number", text);
  }
  return value;
}

// Underscores are dropped wherever they stand, so "3F80_0000" gives the bytes 3F 80 00 00. Empty
// input is an error, not an empty list.
zav::Expected<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c != '_') digits.push_back(c);
  }
  std::vector<uint8_t> bytes;
  if (digits.empty() || digits.size() % 2 != 0) {
    return zav::MakeError(kCodeInput, "'{}' is not an even number of hex digits", text);
  }
  for (size_t i = 0; i < digits.size(); i += 2) {
    uint8_t byte = 0;
    const auto [end, error] = std::from_chars(digits.data() + i, digits.data() + i + 2, byte, 16);
    // For a pair such as "1G" from_chars succeeds after one digit, and only the `end` test catches
    // it.
    if (error != std::errc() || end != digits.data() + i + 2) {
      return zav::MakeError(kCodeInput, "'{}' is not hexadecimal", text);
    }
    bytes.push_back(byte);
  }
  return bytes;
}

// The register number after a one- or two-letter prefix, when below limit.
std::optional<uint32_t> RegisterNumber(std::string_view name, std::string_view prefix,
                                       uint32_t limit) {
  if (name.size() <= prefix.size() || !name.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  // Refuses leading zeros, so that each register has one spelling: "r7" but not "r07".
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  uint32_t n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (error != std::errc() || end != digits.data() + digits.size() || n >= limit) {
    return std::nullopt;
  }
  return n;
}

// Takes -2^31 up to 2^32 - 1, so "-1" and "0xFFFFFFFF" give the same word. Above 32 bits, only
// values that read as a negative 32-bit number when signed get through.
zav::Expected<uint32_t> ParseWord(std::string_view name, std::string_view text) {
  auto value = ParseU64(text);
  if (!value) return std::unexpected(value.error());
  const int64_t as_signed = static_cast<int64_t>(*value);
  if (*value > 0xFFFFFFFFu && (as_signed < INT32_MIN || as_signed >= 0)) {
    return zav::MakeError(kCodeInput, "{}={} does not fit 32 bits", name, text);
  }
  return static_cast<uint32_t>(*value);
}

}  // namespace

zav::Expected<uint32_t> ParseU32(std::string_view text) {
  auto value = ParseU64(text);
  if (!value) return std::unexpected(value.error());
  // The sign is tested on the text because a wrapped negative can land in range:
  // "-0xFFFFFFFFFFFFFFFF" parses to 1.
  if (text.starts_with('-') || *value > 0xFFFFFFFFu) {
    return zav::MakeError(kCodeInput, "'{}' is not an unsigned 32-bit number", text);
  }
  return static_cast<uint32_t>(*value);
}

// The pieces are views into `text`, so its characters must outlive them.
std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Trailing blanks leave `start` at the end of the text, which would otherwise add an empty
    // piece.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool IsStateField(std::string_view name) {
  static constexpr std::string_view kPlain[] = {"cr", "xer", "ctr", "lr", "fpscr", "memory"};
  for (std::string_view plain : kPlain) {
    if (name == plain) return true;
  }
  return RegisterNumber(name, "r", 32) || RegisterNumber(name, "f", 32) ||
         RegisterNumber(name, "v", 32) || RegisterNumber(name, "cr", 8);
}

zav::Expected<void> ApplyInputItem(std::string_view item, GuestState& state,
                                   std::vector<MemoryBlock>& memory) {
  const size_t equals = item.find('=');
  // Refusing an empty name here is what lets name.front() be read below.
  if (equals == std::string_view::npos || equals == 0) {
    return zav::MakeError(kCodeInput, "'{}' is not NAME=VALUE", item);
  }
  const std::string_view name = item.substr(0, equals);
  const std::string_view value = item.substr(equals + 1);

  if (name.front() == '@') {
    auto address = ParseU32(name.substr(1));
    if (!address) return std::unexpected(address.error());
    auto bytes = ParseHexBytes(value);
    if (!bytes) return std::unexpected(bytes.error());
    // Blocks are appended in the order given and not merged, even where they overlap.
    memory.push_back({*address, std::move(*bytes)});
    return {};
  }
  if (name == "lr") {
    return zav::MakeError(kCodeInput, "lr cannot be set: a snippet starts with LR holding its "
                                      "return address");
  }
  if (name == "ctr" || RegisterNumber(name, "r", 32)) {
    auto number = ParseU64(value);
    if (!number) return std::unexpected(number.error());
    (name == "ctr" ? state.ctr : state.gpr[*RegisterNumber(name, "r", 32)]) = *number;
    return {};
  }
  if (name == "cr" || name == "xer" || name == "fpscr") {
    auto word = ParseWord(name, value);
    if (!word) return std::unexpected(word.error());
    (name == "cr" ? state.cr : name == "xer" ? state.xer : state.fpscr) = *word;
    return {};
  }
  // Field 0 is the top four bits of CR. For cr2=5 the shift is 28 - 8 = 20: bits 20 to 23 are
  // cleared and set to 5, and the other fields keep their values.
  if (auto field = RegisterNumber(name, "cr", 8)) {
    auto nibble = ParseU64(value);
    if (!nibble || *nibble > 15) return zav::MakeError(kCodeInput, "{}={} is not 0 to 15", name, value);
    const uint32_t shift = 28 - 4 * *field;
    state.cr = (state.cr & ~(0xFu << shift)) | static_cast<uint32_t>(*nibble) << shift;
    return {};
  }
  if (auto f = RegisterNumber(name, "f", 32)) {
    // With the prefix the value is the raw 64-bit pattern, which can express a particular NaN.
    // Without it the text is a number, so f1=1 stores the bits of 1.0.
    if (value.starts_with("0x") || value.starts_with("0X")) {
      auto bits = ParseU64(value);
      if (!bits) return std::unexpected(bits.error());
      state.fpr[*f] = *bits;
      return {};
    }
    auto number = ParseDouble(value);
    if (!number) return std::unexpected(number.error());
    // Copies the bits, not the value, because the register array holds integers. This keeps the
    // sign of -0.0.
    std::memcpy(&state.fpr[*f], &*number, sizeof(double));
    return {};
  }
  if (auto v = RegisterNumber(name, "v", 32)) {
    auto bytes = ParseHexBytes(value);
    if (!bytes) return std::unexpected(bytes.error());
    // The copy below takes as many bytes as were parsed, so the count must be exactly one 16-byte
    // register.
    if (bytes->size() != 16) return zav::MakeError(kCodeInput, "{} needs 32 hex digits", name);
    std::copy(bytes->begin(), bytes->end(), state.vr[*v].begin());
    return {};
  }
  return zav::MakeError(kCodeInput, "unknown input '{}'", name);
}

zav::Expected<void> ApplyInputItems(std::string_view text, GuestState& state,
                                    std::vector<MemoryBlock>& memory) {
  // Stops at the first item that fails and returns its error.
  for (std::string_view item : SplitWords(text)) {
    if (auto applied = ApplyInputItem(item, state, memory); !applied) return applied;
  }
  return {};
}

}  // namespace gt
