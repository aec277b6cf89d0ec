#pragma once

#include <cstdint>

#include "zav/error.h"
#include "zav/image_info.h"
#include "zav/system/xmemory.h"

namespace zav::app {

// The main thread's guest stack: a committed range below the device
// registers, at least kMinimumStackSize long.
struct GuestStack {
  uint32_t base = 0;
  uint32_t size = 0;
};

inline constexpr uint32_t kStackBase = 0x70000000;
inline constexpr uint32_t kMinimumStackSize = 0x100000;

// Commits the stack: the executable's default stack size, but at least
// kMinimumStackSize, in whole 64 KB pages.
Expected<GuestStack> AllocateMainStack(memory::Memory& memory, uint32_t default_stack_size);

// Runs the recompiled function at the entry point on this thread with a
// fresh guest context whose r1 points near the top of the stack, and
// returns the low byte of r3 when it returns. Guest code that stops (an
// instruction the translation left out) is logged and gives 1.
Expected<int> RunEntryPoint(uint8_t* membase, const PPCImageInfo& image, uint32_t entry_point,
                            const GuestStack& stack);

}  // namespace zav::app
