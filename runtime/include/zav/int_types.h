#pragma once

#include <cstdint>

// The short integer names that generated code and its configuration header use.
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i32 = std::int32_t;
