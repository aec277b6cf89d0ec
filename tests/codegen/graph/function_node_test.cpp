/*
 * Checks FunctionNode on its own, without a graph: naming, address containment, labels, and the
 * path from registered through discovered to sealed. The tests either drive a node through
 * discover() and then seal(), or write its public fields directly to reach a state in one step.
 * The order matters, because seal() works on the blocks that discover() stored and canSeal() asks
 * for the discovered state. Log lines are compared as text through LogCapture, so a change in
 * their wording fails here too.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/graph/function_graph.h"
#include "codegen/config/config_test_support.h"

namespace zav::codegen {
namespace {

using A = FunctionAuthority;
using S = FunctionState;
using testing_support::LogCapture;

// Turns start and size into half-open start and end pairs, so that results compare as plain
// values: {0x114, 0xC} becomes {0x114, 0x120}.
std::vector<std::pair<uint32_t, uint32_t>> Spans(const FunctionNode& node) {
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  for (const FunctionBlock& b : node.blocks) spans.emplace_back(b.start, b.start + b.size);
  return spans;
}

TEST(FunctionNode, NewNodeIsNamedAfterItsAddress) {
  // The address is padded with zeros to eight hex digits, so a low address has to show the
  // padding.
  const FunctionNode low(0x1234, 4, A::kDiscovered);
  EXPECT_EQ(low.name, "sub_00001234");
  const FunctionNode high(0x82000000, 4, A::kPdata);
  EXPECT_EQ(high.name, "sub_82000000");
  EXPECT_EQ(high.state, S::kRegistered);
  EXPECT_FALSE(high.share_registers);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(high.exception_info));
}

TEST(FunctionNode, AuthorityNames) {
  // Values past the last authority, from 7 up to 255, must fall back to "unknown".
  const std::pair<int, const char*> names[] = {{0, "gap_fill"}, {1, "discovered"}, {2, "vtable"},
                                               {3, "helper"},   {4, "pdata"},      {5, "config"},
                                               {6, "import"},   {7, "unknown"},    {255, "unknown"}};
  for (const auto& [value, name] : names) {
    EXPECT_EQ(AuthorityName(static_cast<A>(value)), name) << value;
  }
}

struct ContainsCase {
  A authority;
  bool with_blocks;
  uint32_t address;
  bool contained;
};

// Blocks narrow the range only for the weaker authorities. Address 0x118 lies in the gap between
// the two blocks: a gap-fill node rejects it, while a pdata node still claims its whole range. A
// discovered node without blocks falls back to the range as well.
TEST(FunctionNode, ContainsByRangeAndBlocks) {
  // Range [0x100, 0x140); blocks, when given, [0x100, 0x110) and [0x120, 0x130).
  const ContainsCase cases[] = {
      {A::kDiscovered, false, 0x100, true},  {A::kDiscovered, false, 0x13F, true},
      {A::kDiscovered, false, 0x140, false}, {A::kDiscovered, false, 0xFF, false},
      {A::kDiscovered, true, 0x10C, true},   {A::kDiscovered, true, 0x110, false},
      {A::kDiscovered, true, 0x12F, true},   {A::kDiscovered, true, 0x134, false},
      {A::kGapFill, true, 0x118, false},     {A::kPdata, true, 0x118, true},
      {A::kConfig, true, 0x134, true},       {A::kConfig, true, 0x140, false},
  };
  for (const ContainsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << AuthorityName(c.authority) << " blocks=" << c.with_blocks
                                    << std::hex << " 0x" << c.address);
    FunctionNode node(0x100, 0x40, c.authority);
    // The blocks are out of order here, so the lookup before sealing can't rely on sorting.
    if (c.with_blocks) node.blocks = {{0x120, 0x10}, {0x100, 0x10}};
    EXPECT_EQ(node.contains(c.address), c.contained);
    // The state is set by hand instead of through seal(), so the blocks are then sorted to give
    // the order a sealed node has. Sealing must not change any answer.
    node.state = S::kSealed;
    std::sort(node.blocks.begin(), node.blocks.end(),
              [](const FunctionBlock& a, const FunctionBlock& b) { return a.start < b.start; });
    EXPECT_EQ(node.contains(c.address), c.contained) << "sealed";
  }
}

TEST(FunctionNode, RangeRunningPastTheAddressSpaceHoldsNoLowAddress) {
  // The end is 0x1000000F0. Cut to 32 bits it would be 0xF0, below the start, and a check against
  // it could lose 0xFFFFFFFC or let 0x10 in.
  const FunctionNode node(0xFFFFFFF0, 0x100, A::kPdata);
  EXPECT_TRUE(node.contains(0xFFFFFFFC));
  EXPECT_FALSE(node.contains(0x00000010));
}

struct SealableCase {
  A authority;
  S state;
  bool with_block;
  bool with_unresolved;
  bool sealable;
};

// An import needs only the discovered state, even with no blocks and a branch still unresolved.
// Other nodes also need at least one block and an empty unresolved list, and a sealed node can't
// be sealed again.
TEST(FunctionNode, CanSeal) {
  const SealableCase cases[] = {
      {A::kImport, S::kDiscovered, false, true, true},
      {A::kImport, S::kRegistered, false, false, false},
      {A::kPdata, S::kDiscovered, true, false, true},
      {A::kPdata, S::kDiscovered, false, false, false},
      {A::kPdata, S::kDiscovered, true, true, false},
      {A::kPdata, S::kRegistered, true, false, false},
      {A::kPdata, S::kSealed, true, false, false},
  };
  for (const SealableCase& c : cases) {
    FunctionNode node(0x100, 4, c.authority);
    node.state = c.state;
    if (c.with_block) node.blocks.push_back({0x100, 4});
    if (c.with_unresolved) node.unresolved.push_back({0x100, 0x200, false, false});
    EXPECT_EQ(node.canSeal(), c.sealable) << AuthorityName(c.authority) << " " << int(c.state);
  }
}

TEST(FunctionNode, LabelsAndJumpTables) {
  FunctionNode node(0x100, 0x40, A::kDiscovered);
  node.blocks = {{0x100, 0x10}};
  EXPECT_TRUE(node.tryAddInternalLabel(0x108));
  // 0x120 is inside the node's range but outside its only block, so containment refuses it.
  EXPECT_FALSE(node.tryAddInternalLabel(0x120));
  EXPECT_EQ(node.labels, (std::vector<uint32_t>{0x108}));

  // Table targets become labels without the containment check, which is why 0 is kept. Labels stay
  // sorted and unique when the same table is added twice, but the table itself is stored both
  // times.
  const JumpTable table{0x10C, 0x8000, 3, {0x104, 0, 0x108}};
  node.addJumpTable(table);
  node.addJumpTable(table);
  EXPECT_EQ(node.labels, (std::vector<uint32_t>{0, 0x104, 0x108}));
  EXPECT_EQ(node.jump_tables.size(), 2u);
}

TEST(FunctionNode, DiscoverReplacesWhatWasRecordedAndOnlyGrowsTheSize) {
  LogCapture log;
  FunctionNode node(0x100, 0x20, A::kPdata);
  node.labels = {0x104};
  // The farthest block is in the middle of the list: 0x118 + 0x10 - 0x100 gives 0x28, more than
  // the initial 0x20.
  node.discover({{0x100, 0x8}, {0x118, 0x10}, {0x104, 0x4}}, {}, {0x118});
  EXPECT_EQ(node.size, 0x28u) << "the farthest block end";
  EXPECT_EQ(node.labels, (std::vector<uint32_t>{0x118})) << "earlier labels are dropped";
  EXPECT_EQ(node.state, S::kDiscovered);
  EXPECT_TRUE(log.contains(
      "debug|FunctionNode 0x00000100 (sub_00000100): DISCOVERED with 3 blocks, 0 instructions, 1 labels"));

  FunctionNode inside(0x100, 0x40, A::kPdata);
  // This block ends at offset 0x10, and the larger size given at construction wins.
  inside.discover({{0x100, 0x10}}, {}, {});
  EXPECT_EQ(inside.size, 0x40u);

  FunctionNode import(0x200, 4, A::kImport);
  import.discoverAsImport();
  EXPECT_EQ(import.state, S::kDiscovered);
  EXPECT_TRUE(log.contains("debug|FunctionNode 0x00000200 (sub_00000200): DISCOVERED as import"));
}

struct SealCase {
  std::vector<FunctionBlock> blocks;
  std::vector<std::pair<uint32_t, uint32_t>> merged;
};

TEST(FunctionNode, SealSortsAndMergesBlocks) {
  // Blocks merge when they touch or overlap. In the second row the four bytes from 0x110 to 0x114
  // keep them apart. In the third the inner block ends at 0x118, and the merged end must stay at
  // 0x140.
  const SealCase cases[] = {
      {{{0x118, 0x18}, {0x100, 0x10}, {0x110, 0x10}}, {{0x100, 0x130}}},
      {{{0x100, 0x10}, {0x114, 0xC}}, {{0x100, 0x110}, {0x114, 0x120}}},
      {{{0x100, 0x40}, {0x110, 0x8}}, {{0x100, 0x140}}},
      {{{0x100, 0x4}}, {{0x100, 0x104}}},
      {{}, {}},
  };
  for (const SealCase& c : cases) {
    FunctionNode node(0x100, 4, A::kPdata);
    node.discover(std::vector<FunctionBlock>(c.blocks), {}, {});
    node.seal();
    EXPECT_EQ(Spans(node), c.merged);
    EXPECT_EQ(node.state, S::kSealed);
  }
}

TEST(FunctionNode, SealLogsEachMerge) {
  LogCapture log;
  FunctionNode node(0x100, 4, A::kPdata);
  node.discover({{0x110, 0x10}, {0x100, 0x10}, {0x118, 0x18}}, {}, {});
  node.seal();
  // The first span is printed after it has grown: 0x100-0x110 already reads 0x100-0x120. Three
  // blocks therefore give two merge lines, each starting at 0x100.
  EXPECT_TRUE(log.contains("trace|FunctionNode 0x00000100: merged overlapping blocks "
                           "0x00000100-0x00000120 and 0x00000110-0x00000120"));
  EXPECT_TRUE(log.contains("trace|FunctionNode 0x00000100: merged overlapping blocks "
                           "0x00000100-0x00000130 and 0x00000118-0x00000130"));
  EXPECT_TRUE(log.contains("debug|FunctionNode 0x00000100: reduced 3 blocks to 1 after merging"));
  EXPECT_TRUE(log.contains("trace|FunctionNode 0x00000100 (sub_00000100): SEALED with 1 blocks, "
                           "0 labels, 0 calls, 0 tail calls"));

  log.clear();
  FunctionNode single(0x200, 4, A::kPdata);
  single.discover({{0x200, 4}}, {}, {});
  single.seal();
  EXPECT_EQ(log.text().find("merged"), std::string::npos);
  EXPECT_EQ(log.text().find("reduced"), std::string::npos);
}

TEST(FunctionNode, TryResolveAgainstTurnsEveryMatchIntoATailCall) {
  FunctionNode node(0x100, 0x40, A::kPdata);
  FunctionNode other(0x800, 4, A::kPdata);
  // Two entries wait for 0x800, the address of other, and the one between them waits for 0x900, so
  // removal has to keep the middle entry.
  node.unresolved = {{0x104, 0x800, true, false}, {0x108, 0x900, false, false},
                     {0x10C, 0x800, false, true}};
  EXPECT_FALSE(node.tryResolveAgainst(nullptr));
  EXPECT_TRUE(node.tryResolveAgainst(&other));
  EXPECT_TRUE(node.calls.empty()) << "a waiting call becomes a tail call here";
  ASSERT_EQ(node.tail_calls.size(), 2u);
  EXPECT_EQ(node.tail_calls[0].from, 0x104u);
  // The target is a pointer to the node, so other must outlive its use.
  EXPECT_EQ(std::get<FunctionNode*>(node.tail_calls[0].target), &other);
  EXPECT_EQ(node.tail_calls[1].from, 0x10Cu);
  ASSERT_EQ(node.unresolved.size(), 1u);
  EXPECT_EQ(node.unresolved[0].from, 0x108u);
  // True means that something matched in this call; a second pass finds nothing left for 0x800.
  EXPECT_FALSE(node.tryResolveAgainst(&other));

  node.state = S::kSealed;
  // The remaining entry waits for exactly this address, so only the sealed state can make the call
  // return false.
  FunctionNode third(0x900, 4, A::kPdata);
  EXPECT_FALSE(node.tryResolveAgainst(&third)) << "sealed nodes are left alone";
  EXPECT_EQ(node.unresolved.size(), 1u);
}

}  // namespace
}  // namespace zav::codegen
