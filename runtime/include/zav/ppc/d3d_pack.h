#pragma once

#include <bit>
#include <cstdint>

// Clamp bounds of the 2-10-10-10 pack of vpkd3d128. x, y and z carry
// integers biased as 3.0f + n * 2^-22 (pattern 0x40400000 + n) and w as
// 1.0f + n * 2^-23 (pattern 0x3F800000 + n), the forms vupkd3d128 gives;
// the pack keeps the low ten (two for w) bits of each clamped lane's bit
// pattern. The bounds are the whole field ranges, -512 to 511 and 0 to 3, so
// that every field the unpack gives as a number packs back to itself.
inline constexpr float kPack2101010_Min10 = std::bit_cast<float>(uint32_t{0x40400000 - 512});
inline constexpr float kPack2101010_Max10 = std::bit_cast<float>(uint32_t{0x40400000 + 511});
inline constexpr float kPack2101010_Min2 = std::bit_cast<float>(uint32_t{0x3F800000});
inline constexpr float kPack2101010_Max2 = std::bit_cast<float>(uint32_t{0x3F800000 + 3});
