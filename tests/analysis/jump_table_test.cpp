#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analysis/guest_image.h"
#include "codegen/config/codegen_flags.h"
#include "codegen/emit/emit_context.h"
#include "codegen/analysis/function_scanner.h"

namespace zav::codegen {
namespace {

using testing_support::GuestImage;
using testing_support::kRdata;
using testing_support::kText;

constexpr uint32_t kNull = UINT32_MAX;  // a null entry in the expected targets

// A switch snippet at the start of .text (label f) with its table at the
// start of .rdata (label tbl), unless it says otherwise. Offsets count from
// the start of .text.
struct TableCase {
  const char* name;
  const char* code;
  uint32_t bctr;
  std::optional<uint32_t> table_offset;  // from the start of .rdata; none: no table
  uint8_t index_register = 0;
  std::vector<uint32_t> targets = {};
  uint32_t func_start = 0;
  bool by_target = false;  // the index register no longer holds the index at the bctr
};

std::string Snippet(const char* code) { return fmt::format("pdata none\nasm\n\t.text\nf:\n{}end\n", code); }

constexpr const char* kAbsolute = R"( lis r11, tbl@ha
 addi r11, r11, tbl@l
 cmplwi cr6, r3, 5
 bgt cr6, 9f
 slwi r0, r3, 2
 lwzx r0, r11, r0
 mtctr r0
 bctr
1: blr
2: blr
3: blr
4: blr
5: blr
6: blr
9: blr
 .section .rdata, "a"
 .space 0x8010
tbl: .long 1b, 2b, 3b, 4b, 5b, 6b, 9b
)";

// The byte table of word offsets; `add` names the add of base and offset.
std::string Computed(const char* add, const char* bytes) {
  return fmt::format(R"( cmplwi cr6, r3, 3
 bgt cr6, 9f
 lis r11, tbl@ha
 addi r11, r11, tbl@l
 lbzx r10, r11, r3
 lis r12, base@ha
 addi r12, r12, base@l
 rlwinm r10, r10, 2, 0, 29
 {}
 mtctr r9
 bctr
base:
1: blr
2: blr
3: blr
4: blr
9: blr
 .section .rdata, "a"
tbl: .byte {}
)",
                     add, bytes);
}

const std::string kComputedBaseSecond = Computed("add r9, r10, r12", "0, 1, 2, 3");
const std::string kComputedBaseFirst = Computed("add r9, r12, r10", "0, 1, 2, 3");

constexpr const char* kByteWithoutBase = R"( cmplwi cr6, r3, 2
 bgt cr6, 9f
 lis r11, tbl@ha
 addi r11, r11, tbl@l
 lbzx r10, r11, r3
 add r9, r10, r12
 mtctr r9
 bctr
1: blr
2: blr
3: blr
9: blr
 .section .rdata, "a"
tbl: .byte 1b - f, 2b - f, 3b - f
)";

// An absolute table indexed by r3: `bound` before the table load,
// `between` after it (empty lines add no word), `entries` fill the table.
// Without `between` the bctr is at 0x18, the blr labels 1 to 3 at 0x1C to
// 0x24 and a zero word (pad) at 0x28; `between` moves them one word on.
std::string TableSwitch(const char* bound, const char* between, const char* entries) {
  return fmt::format(R"( {}
 lis r11, tbl@ha
 addi r11, r11, tbl@l
 slwi r0, r3, 2
 lwzx r0, r11, r0
 {}
 mtctr r0
 bctr
1: blr
2: blr
3: blr
pad: .long 0
 .section .rdata, "a"
tbl: .long {}
)",
                     bound, between, entries);
}

// The compare tests another register, so nothing bounds these tables.
const std::string kStopsAtZero = TableSwitch("cmplwi cr6, r4, 1", "", "1b, 2b, 0, 1b");
const std::string kStopsMisaligned = TableSwitch("cmplwi cr6, r4, 1", "", "1b, 2b + 2, 1b");
const std::string kNullPadding = TableSwitch("cmplwi cr6, r4, 1", "", "1b, pad, 2b, 0");
const std::string kOneEntry = TableSwitch("cmplwi cr6, r4, 1", "", "2b, 0");
const std::string kCallBetween = TableSwitch("cmplwi cr6, r3, 1", "bl 1f", "1b, 2b");
const std::string kBranchBetween = TableSwitch("cmplwi cr6, r3, 1", "beq cr6, 1f", "1b, 2b");

// gcc -Os: the index is copied and scaled in place, the entry is loaded
// into the same register, and an argument move overwrites r3 before the
// bctr. At the bctr no register holds the case number any more.
constexpr const char* kScaledInPlace = R"( cmplwi cr0, r3, 2
 mr r9, r3
 bgt cr0, 9f
 lis r10, tbl@ha
 slwi r9, r9, 2
 addi r10, r10, tbl@l
 lwzx r9, r10, r9
 mr r3, r4
 mtctr r9
 bctr
1: blr
2: blr
3: blr
9: blr
 .section .rdata, "a"
tbl: .long 1b, 2b, 3b
)";

// gcc -O2: the scaled index goes to another register, r3 stays the index
// unless `after_scaling` (empty lines add no word) writes it.
std::string ScaledAside(const char* after_scaling) {
  return fmt::format(R"( cmplwi cr0, r3, 2
 bgt cr0, 9f
 lis r10, tbl@ha
 slwi r9, r3, 2
 {}
 addi r10, r10, tbl@l
 lwzx r9, r10, r9
 mtctr r9
 bctr
1: blr
2: blr
3: blr
9: blr
 .section .rdata, "a"
tbl: .long 1b, 2b, 3b
)",
                     after_scaling);
}

const std::string kScaledAside = ScaledAside("");

// An argument move between the scaling of the index and the table load:
// the compared register r3 no longer holds the case number at the bctr.
const std::string kIndexMovedAfterScaling = ScaledAside("mr r3, r4");

// gcc folds the mask of `switch (x & 7)` into the scaling: the register
// that indexes the word table holds the byte offset, the source the
// unmasked value; neither holds the case number.
constexpr const char* kMaskedScaling = R"( lis r9, tbl@ha
 rlwinm r11, r3, 2, 27, 29
 addi r9, r9, tbl@l
 lwzx r0, r9, r11
 mtctr r0
 bctr
1: blr
2: blr
3: blr
 .section .rdata, "a"
tbl: .long 1b, 2b, 3b, 1b, 2b, 3b, 1b, 2b
)";

// `code` moved to CTR from r9 and jumped through, the case labels 1 to 3
// and the default 9 after the bctr, and `data` in .rdata.
std::string CasesAfter(const std::string& code, const std::string& data) {
  return fmt::format("{}\n mtctr r9\n bctr\n1: blr\n2: blr\n3: blr\n9: blr\n .section .rdata, \"a\"\n{}\n", code,
                     data);
}

// gcc's default tables hold offsets from the table start; the entry is
// added to the table address. -O2 -fno-pic, with the default case (9b)
// filling a gap in the table.
const std::string kRelativeO2 = CasesAfter(R"( cmplwi cr0, r3, 3
 bgt cr0, 9f
 lis r10, tbl@ha
 slwi r9, r3, 2
 addi r10, r10, tbl@l
 lwzx r9, r10, r9
 add r9, r9, r10)",
                                           "tbl: .long 1b - tbl, 2b - tbl, 9b - tbl, 3b - tbl");

// -Os on `switch (x & 7)`: the masked index is scaled in place and the
// entry loaded into another register.
const std::string kRelativeOs = CasesAfter(R"( rlwinm r3, r3, 0, 29, 31
 cmplwi cr0, r3, 2
 bgt cr0, 9f
 lis r9, tbl@ha
 slwi r3, r3, 2
 addi r9, r9, tbl@l
 lwzx r10, r9, r3
 add r9, r10, r9)",
                                           "tbl: .long 1b - tbl, 2b - tbl, 3b - tbl");

// gcc -O0: the index goes through the stack frame and the entry is loaded
// with lwz from the summed address (`load`); the table is at .rdata + 4.
std::string SwitchO0(const std::string& load, const std::string& entries) {
  return CasesAfter(R"( stwu r1, -32(r1)
 stw r31, 28(r1)
 mr r31, r1
 stw r3, 8(r31)
 lwz r9, 8(r31)
 cmplwi cr0, r9, 2
 bgt cr0, 9f
 lwz r9, 8(r31)
 slwi r10, r9, 2
 lis r9, tbl@ha
 addi r9, r9, tbl@l
 add r9, r10, r9
)" + load,
                    fmt::format(" .long 0\ntbl: .long {}", entries));
}

// With offset tables the table address is built again and added to the
// entry; `base` names that address.
std::string RelativeO0(const char* base) {
  return SwitchO0(fmt::format(" lwz r10, 0(r9)\n lis r9, {0}@ha\n addi r9, r9, {0}@l\n add r9, r10, r9", base),
                  "1b - tbl, 2b - tbl, 3b - tbl");
}

const std::string kAbsoluteO0 = SwitchO0(" lwz r9, 0(r9)", "1b, 2b, 3b");
const std::string kRelativeO0 = RelativeO0("tbl");
// The entry added to an address other than the table's: not a table of
// offsets from itself.
const std::string kOffsetFromOtherBase = RelativeO0("tbl - 4");

// A table entry below the function start: the function begins at 0x8.
const std::string kBelowStart = TableSwitch("0: blr\n nop\n cmplwi cr6, r3, 1", "", "1b, 0b");

// gcc -O1 on a bytecode loop: the table address is set up once before the
// loop, which is entered by a branch to its test, so a backward scan from the
// bctr meets the loop's branch before it meets the lis and la. `setup` stands
// between the lis and the la, `case4` is the last case's block, `load` reads
// the entry through r6. The bctr is at 0x60, the cases at 0x20 to 0x38.
std::string LoopSwitch(const char* setup, const char* case4, const char* load, const char* entries) {
  return fmt::format(R"( mr r8, r3
 cmpwi cr0, r4, 0
 ble cr0, 8f
 li r9, 0
 li r3, 0
 lis r6, tbl@ha
 {}
 la r6, tbl@l(r6)
 b 7f
1: add r3, r3, r5
 b 5f
2: subf r3, r5, r3
 b 5f
3: not r3, r3
 b 5f
4: {}
5: addi r9, r9, 1
 cmpw cr0, r4, r9
 blelr cr0
7: lbzx r10, r8, r9
 cmplwi cr0, r10, 3
 bgt cr0, 3b
 slwi r10, r10, 2
 {}
 mtctr r10
 bctr
8: li r3, 0
 blr
 .section .rdata, "a"
tbl: .long {}
)",
                     setup, case4, load, entries);
}

constexpr const char* kLoopEntries = "1b, 2b, 3b, 4b";
const std::string kLoopAbsolute = LoopSwitch("", "mr r5, r3", "lwzx r10, r6, r10", kLoopEntries);
const std::string kLoopRelative = LoopSwitch("", "mr r5, r3", "lwzx r10, r6, r10\n add r10, r10, r6",
                                             "1b - tbl, 2b - tbl, 3b - tbl, 4b - tbl");
// The table register is written again in the loop: its value at the load is
// not the one set up before it.
const std::string kLoopTableRegisterReused = LoopSwitch("", "mr r6, r3", "lwzx r10, r6, r10", kLoopEntries);
// A case that restores the table register from the frame and returns (an
// epilogue) leaves the value at the load alone; one that goes on in the
// loop does not.
const std::string kLoopRestoreAndReturn = LoopSwitch("", "lwz r6, 8(r1)\n blr", "lwzx r10, r6, r10", kLoopEntries);
const std::string kLoopRestoreToSharedReturn =
    LoopSwitch("", "lwz r6, 8(r1)\n b 8f", "lwzx r10, r6, r10", kLoopEntries);
const std::string kLoopRestoreAndContinue =
    LoopSwitch("", "lwz r6, 8(r1)\n b 5f", "lwzx r10, r6, r10", kLoopEntries);
// A case branches back to the la, which then adds its half once more.
const std::string kLoopBranchIntoSetup = LoopSwitch("6:", "b 6b", "lwzx r10, r6, r10", kLoopEntries);

// gcc's switch forms that both detectors read alike.
// gcc -O2 for a switch over characters: the first case is subtracted from
// the index (on the index register) before the table address is set up, and
// the table at the start of .rdata has a low half of 0. That addi belongs to
// the index, not to the table address.
const std::string kCaseOffsetBeforeTable = CasesAfter(R"( cmpwi cr0, r3, 0
 beq cr0, 9f
 addi r3, r3, -43
 clrlwi r3, r3, 24
 cmplwi cr0, r3, 2
 bgt cr0, 9f
 lis r9, tbl@ha
 slwi r3, r3, 2
 addi r9, r9, tbl@l
 lwzx r9, r9, r3)",
                                                      "tbl: .long 1b, 2b, 3b");

// gcc -O2 in a loop: an addi into another register (the next loop index)
// sits between the table address set-up and the load.
const std::string kOtherAddiBetween = CasesAfter(R"( lis r11, tbl@ha
 addi r11, r11, tbl@l
 cmplwi cr0, r3, 2
 addi r6, r10, 1
 bgt cr0, 9f
 slwi r9, r3, 2
 lwzx r9, r11, r9)",
                                                 " .space 0x100\ntbl: .long 1b, 2b, 3b");

std::vector<TableCase> GccSwitchCases() {
  return {
      {"RelativeTable", kRelativeO2.c_str(), 0x20, 0, 3, {0x24, 0x28, 0x30, 0x2C}},
      {"RelativeTableIndexScaledInPlace", kRelativeOs.c_str(), 0x24, 0, 3, {0x28, 0x2C, 0x30}, 0, true},
      {"AbsoluteTableThroughSummedAddress", kAbsoluteO0.c_str(), 0x38, 4, 9, {0x3C, 0x40, 0x44}, 0, true},
      {"RelativeTableThroughSummedAddress", kRelativeO0.c_str(), 0x44, 4, 9, {0x48, 0x4C, 0x50}, 0, true},
      {"OffsetFromAnotherBaseIsNotFound", kOffsetFromOtherBase.c_str(), 0x44, std::nullopt},
      {"TableSetUpBeforeTheLoop", kLoopAbsolute.c_str(), 0x60, 0, 10, {0x20, 0x28, 0x30, 0x38}, 0, true},
      {"RelativeTableSetUpBeforeTheLoop", kLoopRelative.c_str(), 0x64, 0, 10, {0x20, 0x28, 0x30, 0x38}, 0, true},
      {"TableRegisterWrittenInTheLoopIsNotFound", kLoopTableRegisterReused.c_str(), 0x60, std::nullopt},
      {"BranchIntoTheTableSetUpIsNotFound", kLoopBranchIntoSetup.c_str(), 0x60, std::nullopt},
      {"RestoreBeforeAReturnKeepsTheTable", kLoopRestoreAndReturn.c_str(), 0x64, 0, 10, {0x20, 0x28, 0x30, 0x38}, 0,
       true},
      {"RestoreBranchingToTheReturnKeepsTheTable", kLoopRestoreToSharedReturn.c_str(), 0x64, 0, 10,
       {0x20, 0x28, 0x30, 0x38}, 0, true},
      {"RestoreInsideTheLoopIsNotFound", kLoopRestoreAndContinue.c_str(), 0x64, std::nullopt},
      {"CaseOffsetBeforeATableWithLowHalfZero", kCaseOffsetBeforeTable.c_str(), 0x2C, 0, 3, {0x30, 0x34, 0x38}, 0, true},
      {"AddiIntoAnotherRegisterIsNoPartOfTheTable", kOtherAddiBetween.c_str(), 0x20, 0x100, 3, {0x24, 0x28, 0x2C}},
  };
}

std::vector<TableCase> WithGccSwitchCases(std::vector<TableCase> cases) {
  for (TableCase& c : GccSwitchCases()) cases.push_back(std::move(c));
  return cases;
}

std::vector<TableCase> AnalysisCases() {
  return WithGccSwitchCases({
      {"AbsoluteTableBoundByCompare", kAbsolute, 0x1C, 0x8010, 3, {0x20, 0x24, 0x28, 0x2C, 0x30, 0x34}},
      {"ComputedByteTable", kComputedBaseSecond.c_str(), 0x28, 0, 3, {0x2C, 0x30, 0x34, 0x38}},
      {"ComputedWithBaseFirstIsNotFound", kComputedBaseFirst.c_str(), 0x28, std::nullopt},
      {"ByteTableWithoutBaseUsesRegionStart", kByteWithoutBase, 0x1C, 0, 3, {0x20, 0x24, 0x28}},
      {"UnboundedStopsAtZeroEntry", kStopsAtZero.c_str(), 0x18, 0, 3, {0x1C, 0x20}},
      {"UnboundedStopsAtMisalignedEntry", kStopsMisaligned.c_str(), 0x18, 0, 3, {0x1C}},
      {"EntryIntoPaddingIsNull", kNullPadding.c_str(), 0x18, 0, 3, {0x1C, kNull, 0x20}},
      {"OneValidEntry", kOneEntry.c_str(), 0x18, 0, 3, {0x20}},
      {"CallBeforeMtctrEndsTheScan", kCallBetween.c_str(), 0x1C, std::nullopt},
      {"ConditionalBranchBeforeMtctrIsPassed", kBranchBetween.c_str(), 0x1C, 0, 3, {0x20, 0x24}},
      {"EntryBelowFunctionStartStops", kBelowStart.c_str(), 0x20, 0, 3, {0x24}, 0x8},
      {"IndexScaledInPlaceSwitchesOnTarget", kScaledInPlace, 0x24, 0, 9, {0x28, 0x2C, 0x30}, 0, true},
      {"IndexScaledAsideKeepsTheIndex", kScaledAside.c_str(), 0x1C, 0, 3, {0x20, 0x24, 0x28}},
      {"IndexMovedAfterScalingSwitchesOnTarget", kIndexMovedAfterScaling.c_str(), 0x20, 0, 3, {0x24, 0x28, 0x2C}, 0,
       true},
      {"MaskedScalingSwitchesOnTarget", kMaskedScaling, 0x14, 0, 11,
       {0x18, 0x1C, 0x20, 0x18, 0x1C, 0x20, 0x18, 0x1C}, 0, true},
  });
}

class DetectJumpTable : public testing::TestWithParam<TableCase> {};

TEST_P(DetectJumpTable, Snippet) {
  const TableCase& c = GetParam();
  auto image = GuestImage::Build(Snippet(c.code));
  ASSERT_NE(image, nullptr);
  image->context().buildDecodedRegions();
  const BinaryView::Section* text = image->context().view.findSectionByName(".text");
  const std::optional<JumpTable> table =
      detectJumpTable(*image->context().decodedRegions(), kText + c.bctr, {kText, kText + text->size},
                      kText + c.func_start, kText + text->size);
  ASSERT_EQ(table.has_value(), c.table_offset.has_value());
  if (!table) return;
  EXPECT_EQ(table->bctr_address, kText + c.bctr);
  EXPECT_EQ(table->table_address, kRdata + *c.table_offset);
  EXPECT_EQ(table->index_register, c.index_register);
  EXPECT_EQ(table->by_target, c.by_target);
  std::vector<uint32_t> expected;
  for (uint32_t offset : c.targets) expected.push_back(offset == kNull ? 0 : kText + offset);
  EXPECT_EQ(table->targets, expected);
}

INSTANTIATE_TEST_SUITE_P(Patterns, DetectJumpTable, testing::ValuesIn(AnalysisCases()),
                         [](const testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// Without a bound the flag limits the entries read.
TEST(DetectJumpTableLimits, UnboundedTableReadsAtMostTheFlagLimit) {
  auto image = GuestImage::Build(Snippet(TableSwitch("cmplwi cr6, r4, 1", "", "1b, 2b, 1b, 2b, 1b, 2b").c_str()));
  ASSERT_NE(image, nullptr);
  image->context().buildDecodedRegions();
  const uint32_t saved = flag_max_jump_table_entries();
  flag_max_jump_table_entries() = 4;
  const auto table = detectJumpTable(*image->context().decodedRegions(), kText + 0x18, {kText, kText + 0x24},
                                     kText, kText + 0x24);
  flag_max_jump_table_entries() = saved;
  ASSERT_TRUE(table);
  EXPECT_EQ(table->targets.size(), 4u);
}

// The late detector of emission over the same kind of snippets.
constexpr const char* kTwentyEntries = "1b, 2b, 3b, 1b, 2b, 3b, 1b, 2b, 3b, 1b, 2b, 3b, 1b, 2b, 3b, 1b, 2b, 3b, 1b, 2b, 0";
const std::string kLateSmallCompare = TableSwitch("cmplwi cr6, r3, 1", "", "1b, 2b, 3b, 0");
const std::string kLateMask16 = TableSwitch("clrlwi r3, r3, 28", "", kTwentyEntries);
const std::string kLateMask4096 = TableSwitch("clrlwi r3, r3, 20", "", kTwentyEntries);
const std::string kLateTooFew = TableSwitch("cmplwi cr6, r3, 3", "", "1b, 0");
const std::string kLateByte = Computed("add r9, r10, r12", "0, 4, 8, 12");
constexpr const char* kLateSwapped = R"( cmplwi cr6, r3, 1
 lis r11, tbl@ha
 addi r11, r11, tbl@l
 slwi r3, r3, 2
 lwzx r0, r3, r11
 mtctr r0
 bctr
1: blr
2: blr
 .section .rdata, "a"
tbl: .long 1b, 2b
)";

std::vector<uint32_t> Repeat(std::initializer_list<uint32_t> cycle, size_t count) {
  std::vector<uint32_t> out;
  while (out.size() < count) {
    for (uint32_t v : cycle) {
      if (out.size() < count) out.push_back(v);
    }
  }
  return out;
}

std::vector<TableCase> LateCases() {
  return WithGccSwitchCases({
      {"ComputedWithBaseFirst", kComputedBaseFirst.c_str(), 0x28, 0, 3, {0x2C, 0x30, 0x34, 0x38}},
      {"ByteWhenBaseAndOffsetSwapLate", kLateByte.c_str(), 0x28, 0, 3, {0x2C, 0x30, 0x34, 0x38}},
      {"SmallCompareIsNoBound", kLateSmallCompare.c_str(), 0x18, 0, 3, {0x1C, 0x20, 0x24}},
      {"MaskOfSixteen", kLateMask16.c_str(), 0x18, 0, 3, Repeat({0x1C, 0x20, 0x24}, 16)},
      {"MaskOf4096IsNoBound", kLateMask4096.c_str(), 0x18, 0, 3, Repeat({0x1C, 0x20, 0x24}, 20)},
      {"LisOfIndexSwapsTableAndIndex", kLateSwapped, 0x18, 0, 3, {0x1C, 0x20}, 0, true},
      {"FewerThanTwoEntries", kLateTooFew.c_str(), 0x18, std::nullopt},
      {"IndexMovedAfterScalingSwitchesOnTarget", kIndexMovedAfterScaling.c_str(), 0x20, 0, 3, {0x24, 0x28, 0x2C}, 0, true},
      {"IndexScaledAsideKeepsTheIndex", kScaledAside.c_str(), 0x1C, 0, 3, {0x20, 0x24, 0x28}},
      {"MaskedScalingSwitchesOnTarget", kMaskedScaling, 0x14, 0, 3,
       {0x18, 0x1C, 0x20, 0x18, 0x1C, 0x20, 0x18, 0x1C}, 0, true},
  });
}

class LateJumpTable : public testing::TestWithParam<TableCase> {};

TEST_P(LateJumpTable, Snippet) {
  const TableCase& c = GetParam();
  auto image = GuestImage::Build(Snippet(c.code));
  ASSERT_NE(image, nullptr);
  const BinaryView::Section* text = image->context().view.findSectionByName(".text");
  const std::optional<JumpTable> table = FunctionScanner(&image->context().view)
                                             .detect_jump_table(kText + c.bctr, {kText + c.func_start, kText + text->size});
  ASSERT_EQ(table.has_value(), c.table_offset.has_value());
  if (!table) return;
  EXPECT_EQ(table->table_address, kRdata + *c.table_offset);
  EXPECT_EQ(table->index_register, c.index_register);
  EXPECT_EQ(table->by_target, c.by_target);
  std::vector<uint32_t> expected;
  for (uint32_t offset : c.targets) expected.push_back(kText + offset);
  EXPECT_EQ(table->targets, expected);
}

INSTANTIATE_TEST_SUITE_P(Patterns, LateJumpTable, testing::ValuesIn(LateCases()),
                         [](const testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// A `bctr` that reaches emission without a table from the configuration or
// from analysis is switched over the table the late detector finds, and every
// case target, behind the `bctr` or before it, gets its label.
TEST(LateJumpTable, EmissionSwitchesOverTheLateTable) {
  auto image = GuestImage::Build(Snippet(kComputedBaseFirst.c_str()));
  ASSERT_NE(image, nullptr);
  CodegenContext& context = image->context();
  const BinaryView::Section* text = context.view.findSectionByName(".text");
  FunctionNode* node = context.graph.addFunction(kText, text->size, FunctionAuthority::kDiscovered);
  node->discover({{kText, text->size}}, {}, {});
  node->seal();
  ASSERT_TRUE(node->jump_tables.empty());
  EmitContext emit{&context.view, &context.config, &context, 0, nullptr, nullptr};
  const std::string text_out = node->emitCpp(emit);
  EXPECT_NE(text_out.find("\tswitch (ctx.r3.u32) {\n"), std::string::npos) << text_out;
  for (uint32_t offset : {0x2Cu, 0x30u, 0x34u, 0x38u}) {
    const std::string label = fmt::format("loc_{:X}:\n", kText + offset);
    EXPECT_NE(text_out.find(label), std::string::npos) << label << text_out;
    EXPECT_NE(text_out.find(fmt::format("goto loc_{:X};", kText + offset)), std::string::npos);
  }
  EXPECT_EQ(text_out.find("ZAV_CALL_INDIRECT_FUNC"), std::string::npos);
}

// A table whose index register was overwritten before the bctr switches on
// the address in CTR: one case per distinct target, and the indirect call
// for any other address.
TEST(DetectJumpTable, EmissionSwitchesOnTheTargetWhenTheIndexIsGone) {
  auto image = GuestImage::Build(Snippet(kScaledInPlace));
  ASSERT_NE(image, nullptr);
  CodegenContext& context = image->context();
  context.buildDecodedRegions();
  const BinaryView::Section* text = context.view.findSectionByName(".text");
  FunctionNode* node = context.graph.addFunction(kText, text->size, FunctionAuthority::kDiscovered);
  std::optional<JumpTable> table =
      detectJumpTable(*context.decodedRegions(), kText + 0x24, {kText, kText + text->size}, kText, kText + text->size);
  ASSERT_TRUE(table && table->by_target);
  node->discover({{kText, text->size}}, {}, {});
  node->jump_tables.push_back(*table);
  node->seal();
  EmitContext emit{&context.view, &context.config, &context, 0, nullptr, nullptr};
  const std::string out = node->emitCpp(emit);
  EXPECT_NE(out.find("\tswitch (ctx.ctr.u32) {\n"), std::string::npos) << out;
  for (uint32_t offset : {0x28u, 0x2Cu, 0x30u}) {
    EXPECT_NE(out.find(fmt::format("\tcase 0x{:X}:\n\t\tgoto loc_{:X};", kText + offset, kText + offset)),
              std::string::npos)
        << out;
  }
  EXPECT_NE(out.find("\tdefault:\n\t\tZAV_CALL_INDIRECT_FUNC(ctx.ctr.u32);\n\t\treturn;"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("switch (ctx.r9.u32)"), std::string::npos);
}

}  // namespace
}  // namespace zav::codegen
