/*
 * Commits the main guest stack at a fixed address and runs the recompiled entry point on the
 * calling thread. The caller allocates the stack first and passes it on, since the entry point's
 * register context starts with r1 inside it. Guest code reports back through r3, or by an
 * exception that ends the run.
 */
#include "app/guest_thread.h"

#include <algorithm>
#include <exception>

#include "app/guest_image.h"
#include "zav/logging.h"
#include "zav/ppc/context.h"

namespace zav::app {
namespace {

constexpr uint32_t kStackPage = 0x10000;
// The variable imports' data and then the device registers lie above; the
// stack must end below them.
constexpr uint32_t kStackLimit = kImportDataBase;
// Room above r1 for the words a callee stores in its caller's frame.
constexpr uint32_t kStackTopReserve = 0x100;

// Walks the list up to its null host terminator. A missing list or an unknown address gives null,
// which the caller turns into an error.
PPCFunc* FindFunction(const PPCImageInfo& image, uint32_t address) {
  for (const PPCFuncMapping* m = image.func_mappings; m != nullptr && m->host != nullptr; ++m) {
    if (m->guest == address) return m->host;
  }
  return nullptr;
}

}  // namespace

Expected<GuestStack> AllocateMainStack(memory::Memory& memory, uint32_t default_stack_size) {
  const uint64_t wanted = std::max(default_stack_size, kMinimumStackSize);
  // Rounds up to whole pages: 0x123456 becomes 0x130000, while 0x40000 was already raised to the
  // minimum of 0x100000.
  const uint64_t size = (wanted + kStackPage - 1) / kStackPage * kStackPage;
  if (kStackBase + size > kStackLimit) {
    return MakeError(zav::error_code::kOperationFailed, "The default stack size 0x{:X} does not fit below 0x{:08X}", default_stack_size, kStackLimit);
  }
  if (!CommitGuestRange(memory, kStackBase, size)) {
    return MakeError(zav::error_code::kOperationFailed, "Cannot commit guest memory for the stack at 0x{:08X} (size 0x{:X})", kStackBase, size);
  }
  return GuestStack{kStackBase, static_cast<uint32_t>(size)};
}

Expected<int> RunEntryPoint(uint8_t* membase, const PPCImageInfo& image, uint32_t entry_point,
                            const GuestStack& stack) {
  PPCFunc* entry = FindFunction(image, entry_point);
  if (entry == nullptr) return MakeError(zav::error_code::kInvalidInput, "No recompiled function at the entry point 0x{:08X}", entry_point);
  PPCContext ctx{};
  // The PowerPC stack grows downwards, so r1 starts near the upper end: a 0x100000-byte stack at
  // 0x70000000 gives 0x700FFF00. The other registers start at zero.
  ctx.r1.u64 = stack.base + stack.size - kStackTopReserve;
  ZAV_LOG_INFO(RuntimeLogCategory(), "Running xstart at 0x{:08X} (stack 0x{:08X}-0x{:08X})", entry_point,
               stack.base, stack.base + stack.size);
  try {
    entry(ctx, membase);
  } catch (const std::exception& e) {
    ZAV_LOG_CRITICAL(RuntimeLogCategory(), "Guest code stopped: {}", e.what());
    return 1;
  }
  // Keeps the status within 0 to 255; an r3 of -1 becomes 255.
  const int status = static_cast<int>(ctx.r3.u64 & 0xFF);
  ZAV_LOG_INFO(RuntimeLogCategory(), "xstart returned r3 = 0x{:X}; exit status {}", ctx.r3.u64, status);
  return status;
}

}  // namespace zav::app
