#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>

namespace zav {

// Reads an unsigned integer stored big-endian at `bytes` (no alignment needed).
template <std::unsigned_integral T>
T LoadBigEndian(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return std::endian::native == std::endian::big ? value : std::byteswap(value);
}

template <std::unsigned_integral T>
void StoreBigEndian(uint8_t* bytes, T value) {
  if constexpr (std::endian::native != std::endian::big) value = std::byteswap(value);
  std::memcpy(bytes, &value, sizeof(T));
}

// A big-endian field inside a guest structure. It is stored as bytes, so a
// structure made of these has alignment 1 and can overlay any file offset.
template <std::unsigned_integral T>
struct be {
  uint8_t bytes[sizeof(T)];

  T get() const { return LoadBigEndian<T>(bytes); }
  operator T() const { return get(); }
};

}  // namespace zav
