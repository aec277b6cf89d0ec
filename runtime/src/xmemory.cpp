#include "zav/system/xmemory.h"

#include <cstddef>
#include <iterator>
#include <tuple>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace zav::memory {
namespace {

// 4 GiB, and one page more for the physical alias of 0xE0000000 and above.
constexpr std::size_t kReservationSize = (std::size_t{1} << 32) + 0x1000;

struct HeapRow {
  uint32_t base;
  uint64_t size;
  uint32_t page_size;
};

// The guest's memory map.
constexpr HeapRow kHeaps[] = {
    {0x00000000, 0x40000000, 0x1000},     // virtual, 4 KB pages
    {0x40000000, 0x40000000, 0x10000},    // virtual, 64 KB pages
    {0x80000000, 0x10000000, 0x10000},    // images, 64 KB pages
    {0x90000000, 0x10000000, 0x1000},     // images, 4 KB pages
    {0xA0000000, 0x20000000, 0x10000},    // physical, 64 KB pages
    {0xC0000000, 0x20000000, 0x1000000},  // physical, 16 MB pages
    {0xE0000000, 0x20000000, 0x1000},     // physical, 4 KB pages
};
bool Commit(uint8_t* at, std::size_t size, uint32_t protect) {
#ifdef _WIN32
  const DWORD access = (protect & kMemoryProtectWrite)  ? PAGE_READWRITE
                       : (protect & kMemoryProtectRead) ? PAGE_READONLY
                                                        : PAGE_NOACCESS;
  return VirtualAlloc(at, size, MEM_COMMIT, access) != nullptr;
#else
  int prot = PROT_NONE;
  if (protect & kMemoryProtectRead) prot |= PROT_READ;
  if (protect & kMemoryProtectWrite) prot |= PROT_READ | PROT_WRITE;
  return mprotect(at, size, prot) == 0;
#endif
}

}  // namespace

bool BaseHeap::AllocFixed(uint32_t base_address, uint32_t size, uint32_t alignment,
                          uint32_t allocation_type, uint32_t protect) {
  if (memory_ == nullptr || memory_->membase_ == nullptr || size == 0) return false;
  const uint64_t end = uint64_t(base_address) + size;
  if (base_address < base_ || end > base_ + size_) return false;
  if (base_address % page_size_ != 0 || size % page_size_ != 0) return false;
  if (alignment != 0 && base_address % alignment != 0) return false;
  // The whole space is reserved up front.
  if (!(allocation_type & kMemoryAllocationCommit)) return true;
  return Commit(memory_->membase_ + base_address, size, protect);
}

Memory::~Memory() {
  if (membase_ == nullptr) return;
#ifdef _WIN32
  VirtualFree(membase_, 0, MEM_RELEASE);
#else
  munmap(membase_, kReservationSize);
#endif
}

bool Memory::Initialize() {
  if (membase_ != nullptr) return false;
#ifdef _WIN32
  void* reserved = VirtualAlloc(nullptr, kReservationSize, MEM_RESERVE, PAGE_NOACCESS);
  if (reserved == nullptr) return false;
#else
  void* reserved = mmap(nullptr, kReservationSize, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return false;
#endif
  membase_ = static_cast<uint8_t*>(reserved);
  static_assert(std::size(kHeaps) == std::tuple_size_v<decltype(heaps_)>);
  for (std::size_t i = 0; i < heaps_.size(); ++i) {
    heaps_[i].memory_ = this;
    heaps_[i].base_ = kHeaps[i].base;
    heaps_[i].size_ = kHeaps[i].size;
    heaps_[i].page_size_ = kHeaps[i].page_size;
  }
  return true;
}

BaseHeap* Memory::LookupHeap(uint32_t address) {
  if (membase_ == nullptr) return nullptr;
  for (BaseHeap& heap : heaps_) {
    if (address >= heap.base_ && address - uint64_t(heap.base_) < heap.size_) return &heap;
  }
  return nullptr;
}

}  // namespace zav::memory
