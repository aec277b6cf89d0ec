#pragma once

#include <array>
#include <cstdint>

// The guest's 32-bit address space in host memory: one reservation of 4 GiB
// (and the page that the physical alias of high addresses adds on some
// hosts), guest address 0 at virtual_membase(), divided into the heaps of
// the guest's memory map. Pages are reserved and committed through a heap.
namespace zav::memory {

enum MemoryAllocationFlag : uint32_t {
  kMemoryAllocationReserve = 1u << 0,
  kMemoryAllocationCommit = 1u << 1,
};

enum MemoryProtectFlag : uint32_t {
  kMemoryProtectRead = 1u << 0,
  kMemoryProtectWrite = 1u << 1,
};

class Memory;

// One region of the guest address space with its page size.
class BaseHeap {
 public:
  uint32_t heap_base() const { return base_; }
  uint64_t heap_size() const { return size_; }
  uint32_t page_size() const { return page_size_; }

  // Makes [base_address, base_address + size) usable with the protection
  // (kMemoryAllocationCommit; reserving alone keeps it inaccessible). False
  // when the range leaves the heap, is not aligned to the page size and
  // `alignment`, or the host refuses.
  bool AllocFixed(uint32_t base_address, uint32_t size, uint32_t alignment,
                  uint32_t allocation_type, uint32_t protect);

 private:
  friend class Memory;

  Memory* memory_ = nullptr;
  uint32_t base_ = 0;
  uint64_t size_ = 0;
  uint32_t page_size_ = 0;
};

class Memory {
 public:
  Memory() = default;
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // Reserves the address space; false when the host refuses. Once only.
  bool Initialize();

  // Guest address 0 in host memory; null before Initialize.
  uint8_t* virtual_membase() const { return membase_; }

  // The heap that holds the guest address; null before Initialize.
  BaseHeap* LookupHeap(uint32_t address);

 private:
  friend class BaseHeap;

  uint8_t* membase_ = nullptr;
  std::array<BaseHeap, 7> heaps_{};
};

}  // namespace zav::memory
