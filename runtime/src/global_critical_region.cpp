/*
 * Hands out locks on one process-wide recursive mutex, so a thread that already holds it can
 * acquire it again.
 */
#include "zav/thread/mutex.h"

namespace zav::thread {

std::recursive_mutex& global_critical_region::mutex() {
  static std::recursive_mutex instance;
  return instance;
}

std::unique_lock<std::recursive_mutex> global_critical_region::AcquireDirect() {
  return std::unique_lock<std::recursive_mutex>(mutex());
}

}  // namespace zav::thread
