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

}  // namespace
}  // namespace zav::codegen
