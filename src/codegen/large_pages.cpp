#include "codegen/large_pages.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zav::codegen {

void* AllocateLargePages(std::size_t bytes) {
  const std::size_t size = (bytes + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
  void* memory = ::operator new(size, std::align_val_t{kLargePageSize});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only advice: the pages work all the same when the system declines.
  ::madvise(memory, size, MADV_HUGEPAGE);
#endif
  return memory;
}

void FreeLargePages(void* memory) noexcept { ::operator delete(memory, std::align_val_t{kLargePageSize}); }

}  // namespace zav::codegen
