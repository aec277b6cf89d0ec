#pragma once

#include <mutex>

namespace zav::thread {

// The one lock that guest code takes by disabling interrupts (the mtmsrd
// translation). Recursive, so a thread that holds it may also query it.
class global_critical_region {
 public:
  static std::recursive_mutex& mutex();

  // Holds the lock for the lifetime of the returned guard.
  static std::unique_lock<std::recursive_mutex> AcquireDirect();
};

}  // namespace zav::thread
