// The Discover and GapFill phases over assembled snippets.

#include <set>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analysis/guest_image.h"
#include "codegen/analysis/analyze.h"
#include "codegen/config/codegen_flags.h"
#include "codegen/config/config_test_support.h"

namespace zav::codegen {
namespace {

using testing_support::GuestImage;
using testing_support::kText;
using testing_support::LogCapture;

// Decodes the image and runs Register, Scan and Discover.
void DiscoverOnly(CodegenContext& context) {
  context.buildDecodedRegions();
  for (auto phase : {phases::Register, phases::Scan, phases::Discover}) ASSERT_TRUE(phase(context, nullptr));
}

// Every node an edge points at is one the graph still holds (compared as
// pointers, so a stale one is never followed).
void ExpectEdgesPointIntoTheGraph(const FunctionGraph& graph) {
  std::set<const FunctionNode*> held;
  for (const auto& [address, node] : graph.nodes()) held.insert(node.get());
  for (const auto& [address, node] : graph.nodes()) {
    for (const auto* edges : {&node->calls, &node->tail_calls}) {
      for (const CallEdge& edge : *edges) {
        if (const auto* callee = std::get_if<FunctionNode*>(&edge.target)) {
          EXPECT_TRUE(held.contains(*callee)) << fmt::format("edge from 0x{:08X}", edge.from);
        }
      }
    }
  }
}

TEST(DiscoverPhase, DeclaredRangeScanFindsBranchesTheWalkMissed) {
  auto image = GuestImage::Build(R"(asm
	.text
	.type f, @function
f:
	li r3, 0
	nop
	nop
	blr
	nop
	nop
	nop
	nop
	bl g
	.long 0x48000102  # ba 0x100
	b f + 0x30
	nop
	nop
	nop
	nop
	nop
	.size f, 0x40
g:
	blr
end
)");
  ASSERT_NE(image, nullptr);
  DiscoverOnly(image->context());
  const FunctionNode* f = image->graph().getFunction(kText);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->blocks.size(), 1u);
  EXPECT_EQ(f->blocks[0].size, 0x10u);
  const FunctionNode* g = image->graph().getFunction(kText + 0x40);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->authority, FunctionAuthority::kDiscovered);
  EXPECT_EQ(g->state, FunctionState::kDiscovered);
  ASSERT_EQ(f->calls.size(), 1u);
  EXPECT_EQ(f->calls[0].from, kText + 0x20);
  EXPECT_EQ(std::get<FunctionNode*>(f->calls[0].target), g);
  ASSERT_EQ(f->unresolved.size(), 1u);
  EXPECT_EQ(f->unresolved[0].from, kText + 0x24);
  EXPECT_EQ(f->unresolved[0].target, 0x100u);
}

TEST(DiscoverPhase, CallsIntoTheThunkRangeCreateNoFunction) {
  auto image = GuestImage::Build(R"(asm
	.text
	.type f, @function
f:
	bl DbgPrint
	bl DbgPrint + 8
	blr
	.size f, .-f
end
import xboxkrnl.exe
  function 3 DbgPrint
end
)");
  ASSERT_NE(image, nullptr);
  DiscoverOnly(image->context());
  const uint32_t thunk = image->context().view.import_thunk_start;
  ASSERT_NE(thunk, 0u);
  EXPECT_EQ(image->graph().getFunction(thunk)->name, "__imp__DbgPrint");
  EXPECT_EQ(image->graph().getFunction(thunk + 8), nullptr);
  const FunctionNode* f = image->graph().getFunction(kText);
  ASSERT_EQ(f->calls.size(), 1u);
  ASSERT_EQ(f->unresolved.size(), 1u);
  EXPECT_EQ(f->unresolved[0].target, thunk + 8);
}

// f calls g, g calls h; only f is in the exception directory. A callee
// inside the caller's window would count as the caller's own code, so h
// lies before the others.
constexpr const char* kCallChain = R"(asm
	.text
h:
	blr
	.type f, @function
f:
	bl g
	blr
	.size f, .-f
g:
	bl h
	blr
end
)";

TEST(DiscoverPhase, PassesRunToAFixedPoint) {
  LogCapture log;
  auto image = GuestImage::Build(kCallChain);
  ASSERT_NE(image, nullptr);
  DiscoverOnly(image->context());
  ASSERT_NE(image->graph().getFunction(kText), nullptr);
  EXPECT_EQ(image->graph().getFunction(kText)->state, FunctionState::kDiscovered);
  EXPECT_NE(log.text().find("debug|Analyze: fixed point at iteration 4"), std::string::npos);
}

TEST(DiscoverPhase, IterationLimitOfOneRunsOnePass) {
  LogCapture log;
  auto image = GuestImage::Build(kCallChain);
  ASSERT_NE(image, nullptr);
  const uint32_t saved = flag_max_discovery_iterations();
  flag_max_discovery_iterations() = 1;
  DiscoverOnly(image->context());
  flag_max_discovery_iterations() = saved;
  ASSERT_NE(image->graph().getFunction(kText + 0xC), nullptr);
  EXPECT_EQ(image->graph().getFunction(kText + 0xC)->state, FunctionState::kRegistered);
  EXPECT_EQ(image->graph().getFunction(kText), nullptr);
  EXPECT_EQ(log.text().find("fixed point"), std::string::npos);
}

// A declared size far past the end of the section: nothing beyond the
// section's bytes is read.
TEST(DiscoverPhase, DeclaredSizePastTheSectionEnd) {
  auto image = GuestImage::Build(R"(asm
	.text
	.type f, @function
f:
	li r3, 0
	blr
	.size f, .-f
end
pdata_entry f length 0x3FFFFF
)");
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(Analyze(image->context(), nullptr));
  const FunctionNode* f = image->graph().getFunction(kText);
  EXPECT_EQ(f->size, 0x3FFFFFu * 4);
  EXPECT_EQ(f->state, FunctionState::kSealed);
}

// Damaged exception records that declare every function to run to the end
// of the code: each function's scan stops where the next one begins, so no
// function takes the calls of those after it (which made the work and the
// recorded edges grow with the square of the function count).
TEST(DiscoverPhase, DeclaredRangeScanEndsAtTheNextFunction) {
  auto image = GuestImage::Build(R"(asm
	.text
	.type a, @function
a:
	b 1f
	bl c
1:	blr
	.size a, .-a
	.type b, @function
b:
	b 2f
	bl c
2:	blr
	.size b, .-b
	.type c, @function
c:
	blr
	.size c, .-c
end
pdata_entry a length 0x3FFFFF
pdata_entry b length 0x3FFFFF
)");
  ASSERT_NE(image, nullptr);
  DiscoverOnly(image->context());
  for (const uint32_t entry : {kText, kText + 0xC}) {
    const FunctionNode* f = image->graph().getFunction(entry);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->calls.size(), 1u) << fmt::format("0x{:08X}", entry);
    EXPECT_EQ(f->calls[0].from, entry + 4) << "the one call of its own, which its walk skipped";
  }
}

TEST(GapFillPhase, SplitsAtReturnsAndTailCallsAndDropsAbsorbedGaps) {
  LogCapture log;
  auto image = GuestImage::Build(R"(asm
	.text
	.type f, @function
f:
	li r3, 0
	blr
	.size f, .-f
loop_gap:
	addi r3, r3, 1
	b loop_gap
	bl f
	b 1f
1:	blr
low_gap:
	cmpwi r3, 0
	beq high_gap
	blr
high_gap:
	li r3, 2
	blr
	.type caller, @function
caller:
	b high_gap
	.size caller, .-caller
end
)");
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(Analyze(image->context(), nullptr));
  // A branch to the segment's own start, a call and a branch to no entry do
  // not end a segment.
  EXPECT_TRUE(log.contains("trace|GapFill: registered sub_82010008 (0x82010008-0x8201001C, 20 bytes)"));
  EXPECT_TRUE(log.contains("trace|GapFill: registered sub_8201001C (0x8201001C-0x82010028, 12 bytes)"));
  EXPECT_TRUE(log.contains("trace|GapFill: registered sub_82010028 (0x82010028-0x82010030, 8 bytes)"));
  EXPECT_TRUE(log.contains("trace|Analyze: removed 1 absorbed GAP_FILL functions"));
  const FunctionGraph& graph = image->graph();
  EXPECT_EQ(graph.getFunction(kText + 0x28), nullptr);
  EXPECT_EQ(graph.getFunction(kText + 0x1C)->authority, FunctionAuthority::kGapFill);
  EXPECT_EQ(graph.getFunction(kText + 0x08)->name, "sub_82010008");
  // The caller's tail call had resolved against the removed gap function.
  const FunctionNode* caller = graph.getFunction(kText + 0x30);
  ASSERT_EQ(caller->tail_calls.size(), 1u);
  EXPECT_EQ(std::get<uint32_t>(caller->tail_calls[0].target), kText + 0x28);
  ExpectEdgesPointIntoTheGraph(graph);
}

// The thunks at the end of .text start with their import records, which
// are data; the padding in front of them runs on into the first record.
TEST(GapFillPhase, KeepsOutOfTheImportThunks) {
  LogCapture log;
  auto image = GuestImage::Build(R"(asm
	.text
	.type f, @function
f:
	bl DbgPrint
	blr
	.size f, .-f
unreached:
	li r3, 1
	blr
	nop
end
import xboxkrnl.exe
  function 3 DbgPrint
  function 4 DbgPrompt
end
)");
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(Analyze(image->context(), nullptr));
  const BinaryView& view = image->context().view;
  ASSERT_NE(view.import_thunk_start, 0u);
  EXPECT_EQ(image->graph().getFunction(kText + 8)->authority, FunctionAuthority::kGapFill);
  EXPECT_TRUE(log.contains(fmt::format("trace|GapFill: 0x82010010-0x{:08X} runs into the import thunks, skipping",
                                       view.import_thunk_start)));
  for (const auto& [address, node] : image->graph().nodes()) {
    if (node->authority == FunctionAuthority::kImport) continue;
    EXPECT_LT(address, view.import_thunk_start) << node->name;
    for (const FunctionBlock& block : node->blocks) {
      EXPECT_LE(RangeEnd(block.start, block.size), view.import_thunk_start) << node->name;
    }
  }
}

}  // namespace
}  // namespace zav::codegen
