/*
 * Exercises runtime services that guest code leans on: device memory accesses, the guest clock,
 * the global lock and the fatal stop. The tests share no data of their own, but the clock, the
 * lock and the logger belong to the whole process.
 */
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zav/chrono/clock.h"
#include "zav/logging.h"
#include "zav/system/mmio_handler.h"
#include "zav/thread/mutex.h"

namespace {

using zav::runtime::MMIOHandler;

TEST(MMIOHandler, RoutesAccessesToTheDeviceThatHoldsTheAddress) {
  MMIOHandler handler;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  // The two ranges overlap from 0x7FC80080 to 0x7FC800FF. The first device answers with its
  // address XOR 0xFFFF, which shows that it gets the full address and not an offset; the second
  // always answers 7 and has no store callback.
  handler.RegisterRange(0x7FC80000, 0x100, [](uint32_t a) { return a ^ 0xFFFF; },
                        [&](uint32_t a, uint32_t v) { writes.emplace_back(a, v); });
  handler.RegisterRange(0x7FC80080, 0x1000, [](uint32_t) { return 7u; }, nullptr);

  struct Load {
    uint32_t address;
    bool handled;
    uint32_t value;
  };
  const Load loads[] = {{0x7FC80000, true, 0x7FC8FFFF},   // first device
                        {0x7FC800FC, true, 0x7FC8FF03},   // overlap: the earlier range wins
                        {0x7FC80100, true, 7},            // second device only
                        {0x7FC81080, false, 0x12345678},  // past both
                        {0x7FC7FFFC, false, 0x12345678}};
  for (const Load& load : loads) {
    // The preset value shows that an unhandled load leaves the output alone.
    uint32_t value = 0x12345678;
    EXPECT_EQ(handler.CheckLoad(load.address, &value), load.handled) << std::hex << load.address;
    EXPECT_EQ(value, load.value) << std::hex << load.address;
  }
  EXPECT_TRUE(handler.CheckStore(0x7FC80010, 0xAB));
  EXPECT_FALSE(handler.CheckStore(0x7FC80200, 1)) << "the second device takes no writes";
  EXPECT_EQ(writes, (std::vector<std::pair<uint32_t, uint32_t>>{{0x7FC80010, 0xAB}}));
  EXPECT_EQ(MMIOHandler::global_handler(), MMIOHandler::global_handler());
}

TEST(Clock, GuestTimeBaseAdvancesAtItsFrequency) {
  const uint64_t before = zav::chrono::Clock::QueryGuestTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint64_t after = zav::chrono::Clock::QueryGuestTickCount();
  // 20 ms are a fiftieth of a second. A sleep may last longer but not shorter, so only the lower
  // bound is checked.
  EXPECT_GE(after - before, zav::chrono::Clock::kGuestTickFrequency / 50);
}

TEST(GlobalCriticalRegion, AHolderMayQueryTheLockAgain) {
  auto& mutex = zav::thread::global_critical_region::mutex();
  // The same thread locks twice, so the mutex must be recursive; a plain one could block here
  // forever.
  mutex.lock();
  { auto guard = zav::thread::global_critical_region::AcquireDirect(); }
  mutex.unlock();
  bool other_thread_got_it = false;
  // The other thread gets through only if both levels were released. The join also makes the plain
  // bool readable afterwards.
  std::thread([&] {
    auto guard = zav::thread::global_critical_region::AcquireDirect();
    other_thread_got_it = guard.owns_lock();
  }).join();
  EXPECT_TRUE(other_thread_got_it);
}

TEST(ZavFatalDeathTest, LogsTheMessageAndEndsTheProcess) {
  // The statement runs in a child process, and the text is matched against what that child writes
  // to stderr.
  EXPECT_DEATH(ZAV_FATAL("Unresolved call from 0x82000010 to 0x82001000"),
               "Unresolved call from 0x82000010 to 0x82001000");
}

}  // namespace
