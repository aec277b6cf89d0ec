/*
 * Runs discoverBlocks over short PowerPC snippets and compares what it reports with values worked
 * out by hand. Every row of Cases() is assembled into its own image, decoded, then walked from its
 * first instruction. Rows hold offsets, so kText is added on the way in and subtracted from the
 * results. buildDecodedRegions() has to run before the walk, which takes the decoded regions as
 * input.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analysis/guest_image.h"
#include "codegen/analysis/function_scanner.h"

namespace zav::codegen {
namespace {

using testing_support::GuestImage;
using testing_support::kText;

// Offsets from the start of .text, where each snippet's function begins.
struct Block {
  uint32_t start, size;
};
struct Jump {
  uint32_t from, target;
  // Both false means a tail call, as in {0x4, 0xC, false, false}: a plain b that leaves for
  // another function.
  bool is_call, is_conditional;
};

struct WalkCase {
  const char* name;
  const char* code;
  uint32_t region_size;
  // Zero leaves region_size as the only bound. A declared size of 8 stops a straight run after two
  // instructions, yet table targets beyond it are still followed up to the region's end.
  uint32_t declared_size = 0;
  // May include the snippet's own entry: with 0x0 known, a branch back to 0x0 is still a loop and
  // not a tail call.
  std::vector<uint32_t> known = {};  // other function entries
  std::vector<Block> blocks = {};
  // Branch and table targets plus the fall-through after a conditional branch: a blt at 0xC back
  // to 0x4 gives 0x4 and 0x10. Calls add none.
  std::vector<uint32_t> labels = {};
  std::vector<Jump> unresolved = {};
  // A call to the function's own entry is left out here but still counts as unresolved: bl .-8 at
  // 0x8 reaches 0x0, and only 0x20 is listed.
  std::vector<uint32_t> call_targets = {};
  // Counts distinct instructions, including a zero word that ends a block.
  size_t instructions = 0;
  std::vector<uint32_t> switch_targets = {};  // a configured table at the bctr at 4
};

// Rows are filled by position, so a field added in the middle of WalkCase shifts the values after
// it.
std::vector<WalkCase> Cases() {
  return {
      {"ConditionalBranchSplitsIntoBlocks",
       "cmpwi r3, 0\n beq 1f\n li r3, 1\n blr\n1: li r3, 2\n blr\n",
       0x18, 0, {}, {{0, 0x10}, {0x10, 8}}, {0x8, 0x10}, {}, {}, 6},
      {"BackwardBranchAddsLabelOnly",
       "li r3, 0\n1: addi r3, r3, 1\n cmpwi r3, 10\n blt 1b\n blr\n",
       0x14, 0, {}, {{0, 0x14}}, {0x4, 0x10}, {}, {}, 5},
      {"ConditionalBranchToOtherFunctionLeaves",
       "cmpwi r3, 0\n beq 1f\n blr\n nop\n1: blr\n",
       0x14, 0, {0x10}, {{0, 0xC}}, {0x8}, {{0x4, 0x10, false, true}}, {}, 3},
      {"TailCallEndsTheBlock",
       "li r3, 0\n b 1f\n nop\n1: blr\n",
       0x10, 0, {0xC}, {{0, 8}}, {}, {{0x4, 0xC, false, false}}, {}, 2},
      {"BranchToOwnEntryIsALoop",
       "addi r3, r3, -1\n b .-4\n",
       0x8, 0, {0x0}, {{0, 8}}, {0x0}, {}, {}, 2},
      {"CallsLeaveUnresolvedEdgesAndTargets",
       "mflr r12\n bl 1f\n bl .-8\n blr\n nop\n nop\n nop\n nop\n1: blr\n",
       0x24, 0x10, {}, {{0, 0x10}}, {}, {{0x4, 0x20, true, false}, {0x8, 0x0, true, false}}, {0x20}, 4},
      {"DeclaredSizeBoundsTheWalk",
       "li r3, 0\n li r4, 0\n li r5, 0\n blr\n",
       0x10, 0x8, {}, {{0, 8}}, {}, {}, {}, 2},
      {"ZeroWordEndsItsBlock",
       "li r3, 0\n .long 0\n li r3, 1\n blr\n",
       0x10, 0, {}, {{0, 8}}, {}, {}, {}, 2},
      {"BranchAlwaysBcIsStillConditional",
       "bc 20, 0, 1f\n li r3, 1\n1: blr\n",
       0xC, 0, {}, {{0, 0xC}}, {0x4, 0x8}, {}, {}, 3},
      {"WorkItemsIntoOneRunOverlap",
       "cmpwi r3, 0\n beq 2f\n bne 1f\n blr\n1: li r3, 1\n2: li r3, 2\n blr\n",
       0x1C, 0, {}, {{0, 0x10}, {0x10, 0xC}, {0x14, 8}}, {0x8, 0xC, 0x10, 0x14}, {}, {}, 7},
      {"TableTargetsWidenTheWindowUpToTheRegion",
       "mtctr r3\n bctr\n blr\n nop\n blr\n blr\n",
       0x14, 0x8, {}, {{0, 8}, {0x8, 4}, {0x10, 4}}, {0x8, 0x10, 0x40}, {}, {}, 4, {0x8, 0, 0x10, 0x40}},
  };
}

class BlockDiscoveryCases : public testing::TestWithParam<WalkCase> {};

TEST_P(BlockDiscoveryCases, Walk) {
  const WalkCase& c = GetParam();
  // The snippet has to end in a newline, because "end" follows it directly.
  auto image = GuestImage::Build(fmt::format("pdata none\nasm\n\t.text\n{}end\n", c.code));
  ASSERT_NE(image, nullptr);
  image->context().buildDecodedRegions();
  std::vector<uint32_t> known;
  for (uint32_t offset : c.known) known.push_back(kText + offset);
  std::unordered_map<uint32_t, JumpTable> tables;
  if (!c.switch_targets.empty()) {
    JumpTable table{kText + 4, 0, 3, {}};
    // A zero entry stays zero instead of becoming kText. The table case relies on this: its second
    // target is 0, and no label at the function's start is expected.
    for (uint32_t offset : c.switch_targets) table.targets.push_back(offset == 0 ? 0 : kText + offset);
    tables[kText + 4] = table;
  }
  const BlockDiscovery found =
      discoverBlocks(*image->context().decodedRegions(), kText, {kText, kText + c.region_size},
                     EntrySet(known), c.declared_size, tables.empty() ? nullptr : &tables);

  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  for (const FunctionBlock& b : found.blocks) blocks.emplace_back(b.start - kText, b.size);
  std::vector<std::pair<uint32_t, uint32_t>> expected_blocks;
  for (const Block& b : c.blocks) expected_blocks.emplace_back(b.start, b.size);
  EXPECT_EQ(blocks, expected_blocks);

  std::vector<uint32_t> labels;
  // Compared as a sequence, so the expected offsets must be in ascending order.
  for (uint32_t label : found.labels) labels.push_back(label - kText);
  EXPECT_EQ(labels, c.labels);

  ASSERT_EQ(found.unresolved.size(), c.unresolved.size());
  for (size_t i = 0; i < c.unresolved.size(); ++i) {
    EXPECT_EQ(found.unresolved[i].from, kText + c.unresolved[i].from);
    EXPECT_EQ(found.unresolved[i].target, kText + c.unresolved[i].target);
    EXPECT_EQ(found.unresolved[i].is_call, c.unresolved[i].is_call);
    EXPECT_EQ(found.unresolved[i].is_conditional, c.unresolved[i].is_conditional);
  }
  std::vector<uint32_t> call_targets;
  for (uint32_t target : found.call_targets) call_targets.push_back(target - kText);
  EXPECT_EQ(call_targets, c.call_targets);

  // Overlapping blocks share instructions, which must appear once. In WorkItemsIntoOneRunOverlap
  // the blocks cover 4 + 3 + 2 words, but only 7 instructions are expected; the strict address
  // order below also rules out repeats.
  ASSERT_EQ(found.instructions.size(), c.instructions);
  for (size_t i = 1; i < found.instructions.size(); ++i) {
    EXPECT_LT(found.instructions[i - 1]->address, found.instructions[i]->address);
  }
  EXPECT_EQ(found.jump_tables.size(), c.switch_targets.empty() ? 0u : 1u);
}

// The test framework needs these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Snippets, BlockDiscoveryCases, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

// A configured table whose target is another function's entry drops that
// target with a warning; the table itself is kept whole.
TEST(BlockDiscovery, ConfiguredTableTargetAtKnownEntryIsDropped) {
  auto image = GuestImage::Build("pdata none\nasm\n\t.text\n mtctr r3\n bctr\n blr\n blr\nend\n");
  ASSERT_NE(image, nullptr);
  image->context().buildDecodedRegions();
  std::unordered_map<uint32_t, JumpTable> tables = {{kText + 4, {kText + 4, 0, 3, {kText + 8, kText + 12}}}};
  const BlockDiscovery found = discoverBlocks(*image->context().decodedRegions(), kText, {kText, kText + 16},
                                              EntrySet({kText + 12}), 0, &tables);
  // The bctr ends the first block, so the label at offset 8 can come only from the table; offset
  // 12 is a known entry and gets none.
  EXPECT_EQ(found.labels, (std::vector<uint32_t>{kText + 8}));
  ASSERT_EQ(found.jump_tables.size(), 1u);
  EXPECT_EQ(found.jump_tables[0].targets.size(), 2u);
}

}  // namespace
}  // namespace zav::codegen
