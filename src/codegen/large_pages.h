#pragma once

#include <cstddef>
#include <memory>

namespace zav::codegen {

// Memory for the run's few big stores (the decoded code, the emitted text):
// whole 2 MiB pages, starting on one, that the system is asked to map with
// large pages where it can (Linux). A store of tens of megabytes then costs
// a few dozen page faults instead of thousands, and fewer translation
// misses while it is walked. Without large pages the memory works the same.
inline constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

// `bytes` rounded up to whole large pages; throws std::bad_alloc.
void* AllocateLargePages(std::size_t bytes);
// Gives back memory of AllocateLargePages.
void FreeLargePages(void* memory) noexcept;

// A container allocator that takes large pages for requests of at least one
// large page and the ordinary heap for smaller ones.
template <typename T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargePageSize) return std::allocator<T>().allocate(count);
    return static_cast<T*>(AllocateLargePages(bytes));
  }
  void deallocate(T* memory, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargePageSize) {
      std::allocator<T>().deallocate(memory, count);
    } else {
      FreeLargePages(memory);
    }
  }

  friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) = default;
};

}  // namespace zav::codegen
