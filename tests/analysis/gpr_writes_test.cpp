#include <gtest/gtest.h>

#include "codegen/analysis/gpr_writes.h"

namespace zav::codegen {
namespace {

struct WriteCase {
  const char* name;
  uint32_t word;
  uint32_t mask;
};

constexpr uint32_t R(int n) { return uint32_t{1} << n; }

// Words as gcc and the assembler write them.
const WriteCase kCases[] = {
    {"LwzxWritesOnlyItsTarget", 0x7D46502E, R(10)},      // lwzx r10,r6,r10
    {"LbzuWritesTargetAndBase", 0x8D2A0001, R(9) | R(10)},  // lbzu r9,1(r10)
    {"StwxWritesNothing", 0x7D26512E, 0},                // stwx r9,r6,r10
    {"StwuWritesItsBase", 0x9421FFE0, R(1)},             // stwu r1,-32(r1)
    {"OrWritesRa", 0x7C651B78, R(5)},                    // mr r5,r3
    {"AddoWritesRt", 0x7D4A3614, R(10)},                 // addo r10,r10,r6
    {"CmpwWritesNothing", 0x7C044800, 0},                // cmpw cr0,r4,r9
    {"MtctrWritesNothing", 0x7D4903A6, 0},               // mtctr r10
    {"LmwWritesFromItsTargetUp", 0xBBA10014, R(29) | R(30) | R(31)},  // lmw r29,20(r1)
    {"RlwinmWritesRa", 0x554A103A, R(10)},               // slwi r10,r10,2
    {"UnknownWordWritesEverything", 0x00000000, UINT32_MAX},
    {"UnknownExtendedOpcodeWritesEverything", 0x7C0007FE, UINT32_MAX},
};

class GprWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(GprWrites, Mask) { EXPECT_EQ(GprWriteMask(GetParam().word), GetParam().mask); }

INSTANTIATE_TEST_SUITE_P(Words, GprWrites, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zav::codegen
