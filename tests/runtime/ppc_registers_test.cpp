#include <cstdint>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "zav/ppc.h"

namespace {

struct CrCase {
  const char* what;
  std::function<void(PPCCRRegister&)> apply;
  uint32_t nibble;  // lt 8, gt 4, eq 2, so 1
};

const PPCXERRegister kNoSummary{0, 0, 0};
const PPCXERRegister kSummary{1, 0, 0};

simde__m128 Lanes(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return simde_mm_castsi128_ps(simde_mm_set_epi32(int(a), int(b), int(c), int(d)));
}

const CrCase kCrCases[] = {
    {"signed word less", [](auto& cr) { cr.template compare<int32_t>(-1, 1, kNoSummary); }, 8},
    {"unsigned word greater", [](auto& cr) { cr.template compare<uint32_t>(0xFFFFFFFF, 1, kNoSummary); }, 4},
    {"word equal with summary overflow", [](auto& cr) { cr.template compare<int32_t>(7, 7, kSummary); }, 3},
    {"signed doubleword less", [](auto& cr) { cr.template compare<int64_t>(INT64_MIN, 0, kNoSummary); }, 8},
    {"unsigned doubleword greater", [](auto& cr) { cr.template compare<uint64_t>(1ull << 63, 1, kNoSummary); }, 4},
    {"double less", [](auto& cr) { cr.compare(1.0, 2.0); }, 8},
    {"double greater", [](auto& cr) { cr.compare(2.0, -2.0); }, 4},
    {"signed zeros equal", [](auto& cr) { cr.compare(-0.0, 0.0); }, 2},
    {"NaN unordered", [](auto& cr) { cr.compare(std::numeric_limits<double>::quiet_NaN(), 1.0); }, 1},
    {"every word lane true", [](auto& cr) { cr.setFromMask(Lanes(~0u, ~0u, ~0u, ~0u), 0xF); }, 8},
    {"no word lane true", [](auto& cr) { cr.setFromMask(Lanes(0, 0, 0, 0), 0xF); }, 2},
    {"some word lanes true", [](auto& cr) { cr.setFromMask(Lanes(~0u, 0, ~0u, 0), 0xF); }, 0},
    {"every byte lane true", [](auto& cr) { cr.setFromMask(simde_mm_set1_epi8(char(0xFF)), 0xFFFF); }, 8},
    {"no byte lane true", [](auto& cr) { cr.setFromMask(simde_mm_setzero_si128(), 0xFFFF); }, 2},
    {"one byte lane false", [](auto& cr) {
       cr.setFromMask(simde_mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0), 0xFFFF);
     }, 0},
};

TEST(PPCCRRegister, CompareAndSetFromMaskReplaceTheWholeField) {
  for (const CrCase& c : kCrCases) {
    PPCCRRegister cr{};
    cr.set_raw(0xF);  // every earlier bit must be replaced
    c.apply(cr);
    EXPECT_EQ(cr.raw(), c.nibble) << c.what;
    for (uint32_t bit : {cr.lt, cr.gt, cr.eq, cr.so}) EXPECT_LE(bit, 1u) << c.what;
  }
}

TEST(PPCCRRegister, RawNibbleRoundTrips) {
  for (uint32_t nibble = 0; nibble < 16; ++nibble) {
    PPCCRRegister cr{};
    cr.set_raw(nibble | 0x30);  // bits above the nibble are not part of the field
    EXPECT_EQ(cr.raw(), nibble);
    EXPECT_EQ(cr.lt, nibble >> 3);
    EXPECT_EQ(cr.so, nibble & 1);
  }
}

// The emitted moves from XER and CR shift the one-bit members to the top of a
// word and assign to a 64-bit view: unsigned 32-bit members keep the high
// word clear.
TEST(PPCRegisterMembers, BitMovesIntoTheTopBitStayInTheLowWord) {
  struct Row {
    PPCXERRegister xer;
    uint64_t mfxer;
  };
  const Row rows[] = {{{1, 0, 0}, 0x80000000}, {{0, 1, 0}, 0x40000000}, {{0, 0, 1}, 0x20000000},
                      {{1, 1, 1}, 0xE0000000}, {{0, 0, 0}, 0}};
  for (const Row& row : rows) {
    PPCRegister r3{};
    r3.u64 = (row.xer.so << 31) | (row.xer.ov << 30) | (row.xer.ca << 29);
    EXPECT_EQ(r3.u64, row.mfxer);
  }
  PPCCRRegister cr0{};
  cr0.set_raw(0x9);
  PPCRegister r4{};
  r4.u64 = (cr0.lt << 31) | (cr0.gt << 30) | (cr0.eq << 29) | (cr0.so << 28);  // mfocrf of CR0
  EXPECT_EQ(r4.u64, 0x90000000u);
}

TEST(PPCRegister, ViewsAliasTheLowBytes) {
  PPCRegister r{};
  r.u64 = 0x1122334455667788;
  EXPECT_EQ(r.u32, 0x55667788u);
  EXPECT_EQ(r.u16, 0x7788u);
  EXPECT_EQ(r.u8, 0x88u);
  r.s32 = -2;
  EXPECT_EQ(r.u64, 0x11223344FFFFFFFEull) << "a 32-bit write leaves the high word";
  r.f32 = 1.0f;
  EXPECT_EQ(r.u32, 0x3F800000u);
}

TEST(PPCVRegister, ElementJHoldsGuestElementFromTheOtherEnd) {
  PPCVRegister v{};
  for (int j = 0; j < 16; ++j) v.u8[15 - j] = uint8_t(j);  // guest bytes 0, 1, ..., 15
  EXPECT_EQ(v.u32[3], 0x00010203u) << "guest word 0";
  EXPECT_EQ(v.u32[0], 0x0C0D0E0Fu) << "guest word 3";
  EXPECT_EQ(v.u16[7], 0x0001u) << "guest halfword 0";
  EXPECT_EQ(v.u64[1], 0x0001020304050607ull) << "guest doubleword 0";
}

}  // namespace
