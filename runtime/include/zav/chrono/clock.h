#pragma once

#include <cstdint>

namespace zav::chrono {

class Clock {
 public:
  // Ticks per second of the guest time base.
  static constexpr uint64_t kGuestTickFrequency = 49'875'000;

  // The guest time base: ticks of kGuestTickFrequency since the process
  // started, never decreasing.
  static uint64_t QueryGuestTickCount();
};

}  // namespace zav::chrono
