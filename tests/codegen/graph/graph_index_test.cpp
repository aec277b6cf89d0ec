#include <cstdint>

#include <gtest/gtest.h>

#include "codegen/graph/function_graph.h"
#include "codegen/graph/graph_index.h"

namespace zav::codegen {
namespace {

using A = FunctionAuthority;
using K = BranchTargetKind;

// The index answers as the graph it was made from: entries, containment and
// the classification of branch targets, over a grid of addresses.
TEST(GraphIndex, AnswersAsTheGraph) {
  FunctionGraph graph;
  FunctionNode* f = graph.addFunction(0x100, 0x100, A::kDiscovered);
  f->discover({{0x100, 0x20}, {0x140, 0x40}}, {}, {});
  graph.addFunction(0x120, 0x10, A::kDiscovered)->discover({{0x120, 0x10}}, {}, {});  // inside f's range
  graph.addImportFunction(0x300, "xboxkrnl.exe@12");
  graph.addFunction(0x400, 0x80, A::kPdata)->discover({{0x400, 0x8}}, {}, {});
  graph.addFunction(0xFFFFFFF0, 0x10, A::kConfig);
  const GraphIndex index(graph);
  for (uint64_t a = 0; a < 0x600; a += 2) {
    const auto address = static_cast<uint32_t>(a);
    EXPECT_EQ(index.getFunction(address), graph.getFunction(address)) << std::hex << address;
    EXPECT_EQ(index.findFunctionContaining(address), graph.findFunctionContaining(address)) << std::hex << address;
  }
  for (const uint32_t branch : {0x104u, 0x124u, 0x150u, 0x404u, 0x500u, 0xFFFFFFF4u, 0u}) {
    for (uint64_t t = 0; t < 0x600; t += 4) {
      for (const K self : {K::kInternalLabel, K::kFunction}) {
        const auto target = static_cast<uint32_t>(t);
        EXPECT_EQ(index.classifyBranchTarget(target, branch, self), graph.classifyBranchTarget(target, branch, self))
            << std::hex << "branch " << branch << " target " << target;
      }
    }
  }
  EXPECT_EQ(index.nextEntryAfter(0x100), 0x120u);
  EXPECT_EQ(index.nextEntryAfter(0x400), 0xFFFFFFF0u);
  EXPECT_EQ(index.nextEntryAfter(0xFFFFFFF0), uint64_t{1} << 32);
}

// Entries on both sides of 4 KB page bounds, a function that runs over
// one, empty pages between entries, addresses below the first entry and
// above the last: the index still answers as the graph.
TEST(GraphIndex, AnswersAsTheGraphAcrossPages) {
  FunctionGraph graph;
  graph.addFunction(0x0FF8, 0x10, A::kPdata);
  graph.addFunction(0x1000, 0x8, A::kDiscovered);  // inside the one before
  graph.addFunction(0x1FFC, 0x4, A::kDiscovered);
  graph.addFunction(0x2000, 0x2000, A::kConfig);
  graph.addFunction(0x7002, 0x4, A::kDiscovered);
  const GraphIndex index(graph);
  for (uint64_t a = 0; a < 0x8000; a += 2) {
    const auto address = static_cast<uint32_t>(a);
    EXPECT_EQ(index.getFunction(address), graph.getFunction(address)) << std::hex << address;
    EXPECT_EQ(index.findFunctionContaining(address), graph.findFunctionContaining(address)) << std::hex << address;
  }
  EXPECT_EQ(index.nextEntryAfter(0), 0x0FF8u);
  EXPECT_EQ(index.nextEntryAfter(0x0FFC), 0x1000u);
  EXPECT_EQ(index.nextEntryAfter(0x2000), 0x7002u);
  EXPECT_EQ(index.nextEntryAfter(0x7002), uint64_t{1} << 32);
  EXPECT_EQ(index.nextEntryAfter(0xFFFFFFFF), uint64_t{1} << 32);

  const GraphIndex empty{FunctionGraph{}};
  for (const uint32_t address : {0u, 0x1000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(empty.getFunction(address), nullptr);
    EXPECT_EQ(empty.findFunctionContaining(address), nullptr);
    EXPECT_EQ(empty.nextEntryAfter(address), uint64_t{1} << 32);
  }
}

}  // namespace
}  // namespace zav::codegen
