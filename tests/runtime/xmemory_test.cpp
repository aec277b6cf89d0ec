// The guest address space that generated test programs run in.
#include "zav/system/xmemory.h"

#include <gtest/gtest.h>

namespace zav::memory {
namespace {

TEST(GuestMemory, HeapsCommitFixedRangesForReadingAndWriting) {
  Memory memory;
  // Until Initialize succeeds there is neither a base pointer nor a heap to find; a second
  // Initialize must fail.
  EXPECT_EQ(memory.virtual_membase(), nullptr);
  EXPECT_EQ(memory.LookupHeap(0x10000), nullptr);
  ASSERT_TRUE(memory.Initialize());
  EXPECT_FALSE(memory.Initialize());
  ASSERT_NE(memory.virtual_membase(), nullptr);

  BaseHeap* low = memory.LookupHeap(0x10000);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->heap_base(), 0u);
  EXPECT_EQ(low->page_size(), 0x1000u);
  // The low heap runs up to 0x3FFFFFFF, so the last address before 0x40000000 still belongs to it.
  EXPECT_EQ(memory.LookupHeap(0x3FFFFFFF), low);
  BaseHeap* top = memory.LookupHeap(0xFFFFFFFF);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->heap_base(), 0xE0000000u);

  const uint32_t flags = kMemoryAllocationReserve | kMemoryAllocationCommit;
  const uint32_t access = kMemoryProtectRead | kMemoryProtectWrite;
  EXPECT_FALSE(low->AllocFixed(0x10800, 0x1000, 0x1000, flags, access));     // off a page
  // Starts on the heap's last page, but 0x3FFFF000 + 0x2000 is 0x40001000, one page past its end.
  EXPECT_FALSE(low->AllocFixed(0x3FFFF000, 0x2000, 0x1000, flags, access));  // leaves the heap
  ASSERT_TRUE(low->AllocFixed(0x10000, 0x10000000, 0x1000, flags, access));
  uint8_t* base = memory.virtual_membase();
  base[0x10000] = 0xAB;
  // The last byte of the range: 0x10000 + 0x10000000 - 1.
  base[0x1000FFFF] = 0xCD;
  EXPECT_EQ(base[0x10000], 0xAB);
  EXPECT_EQ(base[0x1000FFFF], 0xCD);
}

}  // namespace
}  // namespace zav::memory
