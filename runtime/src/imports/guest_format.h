#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zav::imports {

// The longest guest string read for one text or one %s argument.
inline constexpr std::size_t kMaxGuestString = 0x10000;

// The bytes at the guest address up to the first zero byte, at most `limit`.
std::string ReadGuestString(const uint8_t* base, uint32_t address, std::size_t limit = kMaxGuestString);

// A printf-style text of the guest: `format` with the conversions d, i, u,
// o, x, X, c, s, p and %% (flags, width, precision and the length
// modifiers hh, h, l, ll, I32 and I64 included) filled from `arguments`,
// the guest's argument registers in order. %s reads a guest string. A
// conversion for which no argument is left, or that is not one of these, is
// copied as written.
std::string FormatGuestText(const uint8_t* base, const std::string& format, std::span<const uint64_t> arguments);

}  // namespace zav::imports
