// The value forms that configuration keys accept.

#include <cmath>
#include <limits>

#include "codegen/config/config_internal.h"

namespace zav::codegen {
namespace {

// A double holds 2^63 exactly but not the largest int64_t, 2^63 - 1, so range checks use this
// value as an exclusive upper bound.
constexpr double kTwoTo63 = 9223372036854775808.0;

// A finite float without a fractional part.
bool is_whole(double value) { return std::isfinite(value) && std::trunc(value) == value; }

// Only ASCII characters count; bytes above 127 are never digits or spaces.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Numbers and booleans are not converted to text. An empty string still counts as a value.
std::optional<std::string> ReadText(const toml::node* node) {
  if (node == nullptr || !node->is_string()) return std::nullopt;
  return node->as_string()->get();
}

std::optional<bool> ReadSwitch(const toml::node* node) {
  if (node == nullptr || !node->is_boolean()) return std::nullopt;
  return node->as_boolean()->get();
}

// Unlike ReadSwitch, this cannot tell a missing key from false. Any nonzero integer counts as
// true.
bool ReadFlag(const toml::node* node) {
  if (node == nullptr) return false;
  if (node->is_boolean()) return node->as_boolean()->get();
  if (node->is_integer()) return node->as_integer()->get() != 0;
  return false;
}

// Values outside 0 to 0xFFFFFFFF are refused, never truncated; ReadWord is the reader that wraps.
std::optional<uint32_t> ReadAddress(const toml::node* node) {
  if (node == nullptr) return std::nullopt;
  constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
  if (node->is_integer()) {
    const int64_t value = node->as_integer()->get();
    if (value < 0 || value > kMax) return std::nullopt;
    return static_cast<uint32_t>(value);
  }
  if (node->is_floating_point()) {
    const double value = node->as_floating_point()->get();
    // The whole-number test also rejects NaN and infinities, and the range test must precede the
    // cast, which is undefined for a double that does not fit.
    if (!is_whole(value) || value < 0.0 || value > static_cast<double>(kMax)) return std::nullopt;
    return static_cast<uint32_t>(value);
  }
  if (node->is_boolean()) return node->as_boolean()->get() ? 1u : 0u;
  return std::nullopt;
}

// Keeps the low 32 bits, so negative numbers are accepted: -1 gives 0xFFFFFFFF.
std::optional<uint32_t> ReadWord(const toml::node* node) {
  if (node == nullptr) return std::nullopt;
  if (node->is_integer()) return static_cast<uint32_t>(node->as_integer()->get());
  if (node->is_floating_point()) {
    const double value = node->as_floating_point()->get();
    if (!is_whole(value) || value < -kTwoTo63 || value >= kTwoTo63) return std::nullopt;
    // The step through int64_t makes negative floats wrap like integers: -2.0 becomes 0xFFFFFFFE.
    // Casting a negative double straight to an unsigned type would be undefined.
    return static_cast<uint32_t>(static_cast<int64_t>(value));
  }
  if (node->is_boolean()) return node->as_boolean()->get() ? 1u : 0u;
  return std::nullopt;
}

// Reads hexadecimal with or without the 0x prefix and stops at the first other character, so "10"
// gives 16.
std::optional<uint32_t> ParseFunctionAddressKey(std::string_view key) {
  if (key.size() >= 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X')) key.remove_prefix(2);
  while (!key.empty() && is_space(key.front())) key.remove_prefix(1);
  // The value is checked after every digit, so a long key cannot wrap
  // around to a small address.
  uint64_t value = 0;
  size_t digits = 0;
  for (char c : key) {
    const int digit = hex_digit(c);
    if (digit < 0) break;
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    ++digits;
  }
  // Counting digits separates a real zero, such as "0x0", from a key without digits, such as "0x".
  if (digits == 0) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace zav::codegen
