/*
 * Checks how the sections of a module become address-sorted regions with bytes and decoded
 * instructions, and how runs of plausible code are found in them. The tests build a module or a
 * view, hand the view to DecodedRegions by pointer and call decodeAll before any lookup. The view
 * therefore has to outlive the regions. Lookups outside the decoded words or bytes give null
 * instead of failing.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/image/binary_view.h"
#include "codegen/isa/decoded_regions.h"
#include "codegen/image/image_test_support.h"

namespace zav::codegen {
namespace {

using testing_support::BigEndianWords;
using testing_support::FakeModule;

constexpr uint32_t kText = 0x82000000;

// "P" a plausible word (ori), "X" an implausible one: zero, all-ones, or a
// word the decoder does not know.
std::vector<uint8_t> WordsOf(const std::string& pattern) {
  std::vector<uint8_t> bytes;
  // The counter moves only at an "X", so the three implausible words take turns: the first is
  // zero, the second all-ones, the third the unknown opcode and the fourth zero again.
  uint32_t implausible = 0;
  for (char c : pattern) {
    const uint32_t kImplausible[] = {0x00000000, 0xFFFFFFFF, 0x50000000};
    const uint32_t word = c == 'P' ? 0x60630000 : kImplausible[implausible++ % 3];
    const std::vector<uint8_t> one = BigEndianWords({word});
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

// The regions keep the address of the view beside them, so `view` must stay declared first:
// members are initialized in the order of declaration.
struct Store {
  explicit Store(const FakeModule& module) : view(BinaryView::fromModule(module)), regions(&view) {
    regions.decodeAll();
  }
  BinaryView view;
  DecodedRegions regions;
};

struct RunCase {
  std::string words;
  uint32_t extra_bytes;  // bytes past the last whole word
  std::vector<std::pair<uint32_t, uint32_t>> runs;  // offsets from the region start
};

// One implausible word does not end a run, but two in a row do, and the run then stops before the
// first of them. In "PXPXXP" the X at offset 4 is bridged, the pair at 12 ends the first run at
// 12, and the last P gives 20 to 24. In "PX" the region ends before a second X comes, so the
// single one stays inside. Implausible words at the start belong to no run.
TEST(DecodedRegions, RunsOfPlausibleInstructions) {
  const RunCase cases[] = {
      {"PPXPP", 0, {{0, 20}}},
      {"PPXXPP", 0, {{0, 8}, {16, 24}}},
      {"XXP", 0, {{8, 12}}},
      {"PX", 0, {{0, 8}}},
      {"PPXXX", 0, {{0, 8}}},
      {"PXPXXP", 0, {{0, 12}, {20, 24}}},
      {"XX", 0, {}},
      {"P", 2, {{0, 6}}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.words);
    FakeModule module;
    std::vector<uint8_t> bytes = WordsOf(c.words);
    // The filler never completes a word. It shows that a run reaching the end of the region
    // extends to its last byte: one word and two bytes give 0 to 6.
    bytes.resize(bytes.size() + c.extra_bytes, 0x11);
    module.addSection(".text", kText, bytes);
    const Store store(module);
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (const CodeRange& r : store.regions.ranges()) runs.emplace_back(r.start - kText, r.end - kText);
    EXPECT_EQ(runs, c.runs);
  }
}

TEST(DecodedRegions, SectionsBecomeSortedRegions) {
  FakeModule module;
  // The sections are added out of address order on purpose, to show that the regions are sorted.
  module.addSection(".data", 0x82008000, {1, 2, 3, 4, 5, 6}, false);
  module.addSection(".text", kText, BigEndianWords({0x60630000, 0x4E800020}), true);
  module.addSection(".odd", 0x82004000, {0x60, 0x63, 0, 0, 0x4E, 0x80}, true);
  const Store store(module);

  const auto& regions = store.regions.regions();
  ASSERT_EQ(regions.size(), 3u);
  EXPECT_EQ(regions[0].start, kText);
  EXPECT_EQ(regions[1].start, 0x82004000u);
  EXPECT_EQ(regions[2].start, 0x82008000u);
  EXPECT_EQ(regions[1].instructions.size(), 1u) << "only whole words are decoded";
  EXPECT_TRUE(regions[2].instructions.empty());
  EXPECT_EQ(regions[2].bytes.size(), 6u);
  // Two words of .text and one of .odd are counted; the data section adds none.
  EXPECT_EQ(store.regions.instructionCount(), 3u);

  // Instruction lookups, also at an address inside a word.
  ASSERT_NE(store.regions.instructionAt(kText + 4), nullptr);
  EXPECT_EQ(store.regions.instructionAt(kText + 4)->id, 9);
  // An address inside a word finds the record of the whole word, here the very same pointer.
  EXPECT_EQ(store.regions.instructionAt(kText + 6), store.regions.instructionAt(kText + 4));
  EXPECT_EQ(store.regions.instructionAt(kText + 8), nullptr);
  EXPECT_EQ(store.regions.instructionAt(0x82004004), nullptr) << "the partial word has no record";
  EXPECT_EQ(store.regions.instructionAt(0x82008000), nullptr) << "data has no instructions";

  // Byte lookups: the whole length must lie in the region's bytes.
  ASSERT_NE(store.regions.dataAt(0x82008000, 6), nullptr);
  // Four bytes from offset 2 end exactly at the region's 6 bytes; the five asked for next would
  // end at 7.
  EXPECT_EQ(store.regions.dataAt(0x82008002, 4)[0], 3);
  EXPECT_EQ(store.regions.dataAt(0x82008002, 5), nullptr);
  EXPECT_EQ(store.regions.dataAt(0x82008006, 0), nullptr) << "outside every region";
  EXPECT_EQ(store.regions.dataAt(0x8200FFFF, 1), nullptr);
}

TEST(DecodedRegions, InstructionCountOverTwoExecutableSections) {
  FakeModule module;
  module.addSection("a", kText, std::vector<uint8_t>(8), true);
  module.addSection("b", kText + 0x100, std::vector<uint8_t>(12), true);
  // Zero words are implausible as code but still get records: 8 / 4 + 12 / 4 = 5.
  EXPECT_EQ(Store(module).regions.instructionCount(), 5u);
}

TEST(DecodedRegions, AZeroSizedSectionHoldsNoAddress) {
  // The view from a module never keeps such a section; a view built by hand may.
  BinaryView view;
  view.section_names = {"empty", "text"};
  view.section_data = {{}, BigEndianWords({0x60630000})};
  // The sections take pointers into section_data, so that vector has to be complete before this
  // line and must not be changed afterwards.
  view.sections = {{view.section_names[0], kText, 0, view.section_data[0].data(), true},
                   {view.section_names[1], kText, 4, view.section_data[1].data(), true}};
  DecodedRegions regions(&view);
  regions.decodeAll();
  ASSERT_EQ(regions.regions().size(), 2u);
  EXPECT_TRUE(regions.regions()[0].bytes.empty());
  ASSERT_NE(regions.instructionAt(kText), nullptr) << "the empty region does not stop the search";
  EXPECT_EQ(regions.instructionAt(kText)->id, 47);
}

TEST(DecodedRegions, RebuildingReplacesEverything) {
  FakeModule module;
  module.addSection(".text", kText, WordsOf("PP"));
  Store store(module);
  // The constructor of Store has already decoded once. Without clearing first, this second call
  // would leave two regions and two runs.
  store.regions.decodeAll();
  EXPECT_EQ(store.regions.regions().size(), 1u);
  EXPECT_EQ(store.regions.ranges().size(), 1u);
}

}  // namespace
}  // namespace zav::codegen
