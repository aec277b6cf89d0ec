#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include "codegen/image/address_set.h"

namespace zav::codegen {
namespace {

TEST(AddressSet, HoldsWordsFromItsBaseAndEveryOtherAddress) {
  for (const uint64_t room : {uint64_t{0}, uint64_t{16}, uint64_t{4096}}) {
    SCOPED_TRACE(room);
    AddressSet set(0x82000100, room);
    std::set<uint32_t> expected;
    // Words from the base, far beyond any room; below the base; off the
    // base's word grid; the ends of the address space.
    for (const uint32_t address : {0x82000100u, 0x82000104u, 0x82000100u, 0x82100000u, 0x820000FCu, 0x82000102u,
                                   0x82000103u, 0x82000102u, 0u, 0xFFFFFFFCu, 0xFFFFFFFFu, 0x82000200u}) {
      EXPECT_EQ(set.insert(address), expected.insert(address).second) << std::hex << address;
    }
    for (uint32_t address = 0x820000F0; address < 0x82000220; ++address) {
      EXPECT_EQ(set.contains(address), expected.contains(address)) << std::hex << address;
    }
    for (const uint32_t address : {0u, 1u, 0x82100000u, 0x82100004u, 0xFFFFFFFCu, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
      EXPECT_EQ(set.contains(address), expected.contains(address)) << std::hex << address;
    }
  }
}

}  // namespace
}  // namespace zav::codegen
