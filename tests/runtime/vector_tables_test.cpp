#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "zav/ppc/vector_tables.h"

namespace {

using Bytes = std::array<uint8_t, 16>;

// The register image of 16 guest-order bytes: host byte j is guest byte 15 - j.
Bytes Image(const Bytes& guest) {
  Bytes image{};
  for (int j = 0; j < 16; ++j) image[j] = guest[15 - j];
  return image;
}

// What a byte shuffle with one table row makes of a quadword in memory order.
Bytes Shuffle(const Bytes& quadword, const uint8_t* row) {
  Bytes out{};
  for (int j = 0; j < 16; ++j) out[j] = (row[j] & 0x80) ? 0 : quadword[row[j] & 0xF];
  return out;
}

constexpr Bytes kMemory = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                           0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

TEST(VectorTables, RowsAreSixteenByteAligned) {
  for (const uint8_t* table : {VectorMaskL, VectorMaskR, VectorShiftTableL, VectorShiftTableR}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % 16, 0u);
  }
}

TEST(VectorTables, MaskLGivesTheLoadVectorLeftImage) {
  for (int s = 0; s < 16; ++s) {
    Bytes guest{};  // bytes from the address to the end of its quadword, then zeros
    for (int k = 0; k + s < 16; ++k) guest[k] = kMemory[k + s];
    EXPECT_EQ(Shuffle(kMemory, &VectorMaskL[s * 16]), Image(guest)) << "shift " << s;
  }
}

TEST(VectorTables, MaskRGivesTheLoadVectorRightImage) {
  for (int s = 1; s < 16; ++s) {
    Bytes guest{};  // zeros, then the bytes of the quadword before the address
    for (int k = 16 - s; k < 16; ++k) guest[k] = kMemory[k - (16 - s)];
    EXPECT_EQ(Shuffle(kMemory, &VectorMaskR[s * 16]), Image(guest)) << "shift " << s;
  }
}

TEST(VectorTables, ShiftTablesHoldThePermuteControlsOfLoadVectorForShift) {
  for (int s = 0; s < 16; ++s) {
    Bytes left{}, right{};
    for (int k = 0; k < 16; ++k) {
      left[k] = uint8_t(s + k);
      right[k] = uint8_t(16 - s + k);
    }
    Bytes table_left{}, table_right{};
    std::copy_n(&VectorShiftTableL[s * 16], 16, table_left.begin());
    std::copy_n(&VectorShiftTableR[s * 16], 16, table_right.begin());
    EXPECT_EQ(table_left, Image(left)) << "lvsl " << s;
    EXPECT_EQ(table_right, Image(right)) << "lvsr " << s;
  }
}

}  // namespace
