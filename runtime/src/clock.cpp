/*
 * Derives the guest tick count from the host's steady clock, measured from the first call, so the
 * count starts near zero.
 */
#include "zav/chrono/clock.h"

#include <chrono>

namespace zav::chrono {

uint64_t Clock::QueryGuestTickCount() {
  static const auto start = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now() - start);
  // Multiplying before dividing keeps fractions of a second, and 128 bits leave room for the large
  // product.
  const unsigned __int128 ticks =
      static_cast<unsigned __int128>(elapsed.count()) * kGuestTickFrequency / 1'000'000'000u;
  return static_cast<uint64_t>(ticks);
}

}  // namespace zav::chrono
