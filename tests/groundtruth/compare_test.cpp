/*
 * Checks CompareOutputs on results built by hand, without running a program. A table applies a
 * change to a copy of the guest result and lists the exact lines expected, and a second test does
 * the same for watched memory.
 */
#include <gtest/gtest.h>

#include "groundtruth/compare.h"

namespace gt {
namespace {

struct Row {
  const char* what;
  Mode mode;
  // Applied to the native state only; a plain function pointer is enough because the lambdas
  // capture nothing.
  void (*change)(GuestState&);
  std::vector<std::string> ignored;
  std::vector<std::string> expected;
};

// Rows that expect no line matter as much as the others: 0x7F lies outside the compared XER bits
// 0xE0000000, and 0x82024000 has a zero low byte, the only part of FPSCR compared.
const std::vector<Row> kRows = {
    {"high word of a GPR in mode 32", Mode::k32, [](GuestState& s) { s.gpr[3] |= 1ull << 40; }, {}, {}},
    {"high word of a GPR in mode 64", Mode::k64, [](GuestState& s) { s.gpr[3] |= 1ull << 40; }, {},
     {"r3: guest 0x0000000000000005, native 0x0000010000000005"}},
    {"low word of CTR in mode 32", Mode::k32, [](GuestState& s) { s.ctr = 9; }, {},
     {"ctr: guest 0x00000000, native 0x00000009"}},
    {"XER carry", Mode::k64, [](GuestState& s) { s.xer = 0x20000000; }, {},
     {"xer: guest 0x00000000, native 0x20000000"}},
    {"XER byte count", Mode::k64, [](GuestState& s) { s.xer = 0x7F; }, {}, {}},
    {"FPSCR status bits", Mode::k64, [](GuestState& s) { s.fpscr = 0x82024000; }, {}, {}},
    {"FPSCR rounding", Mode::k64, [](GuestState& s) { s.fpscr = 3; }, {},
     {"fpscr: guest 0x00, native 0x03"}},
    {"one CR field", Mode::k32, [](GuestState& s) { s.cr = 0x00800000; }, {},
     {"cr2: guest 0x0, native 0x8"}},
    {"CR ignored as a whole", Mode::k32, [](GuestState& s) { s.cr = 0x12345678; }, {"cr"}, {}},
    {"an ignored register", Mode::k64, [](GuestState& s) { s.fpr[1] = 0; }, {"f1"}, {}},
    {"a float register", Mode::k64, [](GuestState& s) { s.fpr[2] = 0x3FF0000000000000; }, {},
     {"f2: guest 0x0000000000000000 (0), native 0x3FF0000000000000 (1)"}},
    {"a vector register", Mode::k32, [](GuestState& s) { s.vr[7][15] = 0xAB; }, {},
     {"v7: guest 00000000_00000000_00000000_00000000, native 00000000_00000000_00000000_000000AB"}},
};

TEST(CompareOutputs, ReportsTheFieldsBothSidesModelInTheModesWidth) {
  for (const Row& row : kRows) {
    // Inside a test body the plain name Run finds the member function of testing::Test, so the
    // type needs its namespace.
    gt::Run run;
    run.mode = row.mode;
    RunOutput guest;
    guest.state.gpr[3] = 5;
    RunOutput native = guest;
    row.change(native.state);
    EXPECT_EQ(CompareOutputs(guest, native, run, row.ignored), row.expected) << row.what;
  }
}

TEST(CompareOutputs, ComparesEachWatchedRange) {
  gt::Run run;
  run.watches = {{0x40000000, 2}, {0x40000100, 4}};
  RunOutput guest, native;
  // The first two bytes belong to the first range and the other four to the second, so the changed
  // last byte must show up in the second range alone.
  guest.memory = {1, 2, 3, 4, 5, 6};
  native.memory = {1, 2, 3, 4, 5, 7};
  EXPECT_EQ(CompareOutputs(guest, native, run, {}),
            std::vector<std::string>{"memory 0x40000100+4: guest 03040506, native 03040507"});
  EXPECT_TRUE(CompareOutputs(guest, native, run, {"memory"}).empty());
}

}  // namespace
}  // namespace gt
