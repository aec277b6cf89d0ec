/*
 * Exercises the function graph, which maps guest entry addresses to function nodes and settles the
 * branches between them. Nodes are added with an authority that decides whether a later add
 * replaces them, then discovered, which gives them blocks, and finally sealed once no jump is
 * waiting. Jumps whose target is not yet a node wait in the source node until the target is added
 * or tryResolveFunction() settles them. The tests also cover address lookups, the sharing of
 * registers with exception handlers, and edges whose target is replaced or removed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/graph/function_graph.h"
#include "codegen/config/config_test_support.h"

namespace zav::codegen {
namespace {

using A = FunctionAuthority;
using K = BranchTargetKind;
using S = FunctionState;
using testing_support::LogCapture;

// std::get throws when the edge holds a bare address or an import instead, so a wrong kind of
// target fails the test at once.
FunctionNode* Target(const CallEdge& edge) { return std::get<FunctionNode*>(edge.target); }

// Two adds at the same address, and whether the second one takes the place of the first.
struct AuthorityCase {
  A first;
  A second;
  bool replaced;
};

TEST(FunctionGraph, AnAddNeverReplacesEqualOrHigherAuthority) {
  const AuthorityCase cases[] = {
      {A::kPdata, A::kConfig, true},    {A::kConfig, A::kPdata, false},
      {A::kConfig, A::kConfig, false},  {A::kGapFill, A::kDiscovered, true},
      {A::kHelper, A::kImport, true},   {A::kImport, A::kConfig, false},
  };
  for (const AuthorityCase& c : cases) {
    SCOPED_TRACE(testing::Message() << AuthorityName(c.first) << " then " << AuthorityName(c.second));
    FunctionGraph graph;
    FunctionNode* first = graph.addFunction(0x100, 0x10, c.first);
    // The block, label and name mark the first node, so that a replacement starting blank can be
    // told from one that inherits its data.
    first->discover({{0x100, 0x8}}, {}, {0x104});
    first->name = "first";
    FunctionNode* second = graph.addFunction(0x100, 0x20, c.second);
    EXPECT_EQ(graph.getFunction(0x100), second);
    EXPECT_EQ(graph.by_address().at(0x100), second);
    EXPECT_EQ(graph.size(), 1u);
    // After a replacing add only second may be read, as the old node no longer exists. Where the
    // add is ignored, the call returns the existing node, and the larger size 0x20 is dropped
    // along with the new authority.
    if (c.replaced) {
      EXPECT_EQ(second->authority, c.second);
      EXPECT_EQ(second->size, 0x20u);
      EXPECT_EQ(second->name, "sub_00000100");
      EXPECT_TRUE(second->blocks.empty()) << "the new node starts blank";
      EXPECT_EQ(second->state, S::kRegistered);
    } else {
      EXPECT_EQ(second, first);
      EXPECT_EQ(second->size, 0x10u);
      EXPECT_EQ(second->name, "first");
      EXPECT_EQ(second->blocks.size(), 1u);
    }
  }
}

TEST(FunctionGraph, AddLogsIgnoredAndReplacingAdds) {
  LogCapture log;
  FunctionGraph graph;
  graph.addFunction(0x82000000, 4, A::kPdata);
  // Equal authority is not enough to replace, so this add takes the ignoring path and the next
  // one, with config over pdata, the replacing path.
  graph.addFunction(0x82000000, 4, A::kPdata);
  graph.addFunction(0x82000000, 4, A::kConfig);
  EXPECT_TRUE(log.contains("trace|FunctionGraph: ignoring add of 0x82000000 (pdata) - existing has "
                           "higher authority (pdata)"));
  EXPECT_TRUE(log.contains("debug|FunctionGraph: replacing 0x82000000 (pdata) with (config)"));
}

TEST(FunctionGraph, NamedAndImportAdds) {
  LogCapture log;
  FunctionGraph graph;
  // An empty name leaves the default one, which is built from the address in eight hex digits.
  EXPECT_EQ(graph.addNamedFunction(0x100, 4, A::kConfig, "")->name, "sub_00000100");
  FunctionNode* kept = graph.addNamedFunction(0x100, 4, A::kPdata, "renamed");
  EXPECT_EQ(kept->authority, A::kConfig) << "not replaced";
  EXPECT_EQ(kept->name, "renamed") << "but renamed";

  FunctionNode* import = graph.addImportFunction(0x200, "__imp__XamInputGetState");
  // Imports are added without a size and occupy one 4-byte word.
  EXPECT_EQ(import->size, 4u);
  EXPECT_EQ(import->authority, A::kImport);
  EXPECT_TRUE(graph.isImport(0x200));
  EXPECT_FALSE(graph.isImport(0x100));
  EXPECT_FALSE(graph.isImport(0x300));
  EXPECT_TRUE(log.contains("trace|FunctionGraph: added import function 0x00000200 -> "
                           "__imp__XamInputGetState"));
}

TEST(FunctionGraph, FindFunctionContainingAsksOnlyTheNearestEntryBelow) {
  FunctionGraph graph;
  graph.addFunction(0x100, 0x100, A::kPdata);  // A: [0x100, 0x200), no blocks
  graph.addFunction(0x150, 0x4, A::kPdata);    // B: [0x150, 0x154)
  FunctionNode* c = graph.addFunction(0x300, 0x40, A::kDiscovered);
  c->discover({{0x300, 0x10}}, {}, {});

  // Pairs of an address and the entry expected for it, with 0 for no function. Ends are exclusive:
  // 0x153 is the last byte of B and 0x30C the last word of C's block. Once C has blocks these
  // decide, so 0x310 is not found although C's size reaches 0x340. A has no blocks and is matched
  // by its whole range.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x0FF, 0},     {0x100, 0x100}, {0x14C, 0x100}, {0x150, 0x150}, {0x153, 0x150},
      {0x180, 0},  // inside A, but B is the nearest entry and too short
      {0x200, 0},     {0x30C, 0x300}, {0x310, 0},  // outside C's only block
  };
  for (const auto& [address, expected] : cases) {
    const FunctionNode* found = graph.findFunctionContaining(address);
    EXPECT_EQ(found != nullptr ? found->address : 0, expected) << std::hex << address;
  }
}

TEST(FunctionGraph, ClassifyBranchTarget) {
  FunctionGraph graph;
  FunctionNode* f = graph.addFunction(0x100, 0x100, A::kDiscovered);
  // The blocks cover [0x100, 0x140) and [0x180, 0x1A0), which leaves a gap inside the function's
  // range.
  f->discover({{0x100, 0x40}, {0x180, 0x20}}, {}, {});
  graph.addImportFunction(0x120, "import_inside_f");
  graph.addFunction(0x400, 0x10, A::kPdata);
  FunctionNode* p = graph.addFunction(0x500, 0x100, A::kPdata);
  p->discover({{0x500, 0x10}}, {}, {});

  // One branch and its expected class. self is what the caller wants back for a branch to the
  // entry of its own function, as a loop and a recursive call look alike there. It has no effect
  // on other targets: 0x400 is a function even when self asks for a label.
  struct Case {
    uint32_t target;
    uint32_t branch;
    K self;
    K expected;
  };
  // Compare 0x150 with 0x580: both lie in their function's range but in no block. The discovered
  // function f yields unknown, while the pdata function p yields a label.
  const Case cases[] = {
      {0x120, 0x104, K::kFunction, K::kImport},   // an import wins, even inside the brancher
      {0x120, 0x124, K::kFunction, K::kImport},   // from inside the import's own range
      {0x100, 0x108, K::kInternalLabel, K::kInternalLabel},
      {0x100, 0x108, K::kFunction, K::kFunction},
      {0x400, 0x108, K::kInternalLabel, K::kFunction},
      {0x110, 0x108, K::kFunction, K::kInternalLabel},
      {0x150, 0x108, K::kFunction, K::kUnknown},  // between f's blocks
      {0x204, 0x108, K::kFunction, K::kUnknown},  // beyond f's range
      {0x580, 0x504, K::kFunction, K::kInternalLabel},  // a pdata node owns its range
      {0x108, 0x900, K::kFunction, K::kUnknown},  // the branch lies in no function
  };
  for (const Case& c : cases) {
    EXPECT_EQ(graph.classifyBranchTarget(c.target, c.branch, c.self), c.expected)
        << std::hex << c.target << " from " << c.branch;
  }
}

TEST(FunctionGraph, RemoveFunction) {
  LogCapture log;
  FunctionGraph graph;
  EXPECT_FALSE(graph.removeFunction(0x100));
  EXPECT_EQ(log.text(), "") << "removing an absent function logs nothing";
  graph.addFunction(0x100, 4, A::kGapFill);
  EXPECT_TRUE(graph.removeFunction(0x100));
  EXPECT_EQ(graph.getFunction(0x100), nullptr);
  // Removal must clear the ordered view as well as the lookup by entry.
  EXPECT_TRUE(graph.by_address().empty());
  EXPECT_TRUE(log.contains("trace|FunctionGraph: removing absorbed function 0x00000100"));
}

// Entries on and off the word grid, at both ends of the address space and
// of a 64 KB page, found after adds, replacements and removals; a removed or
// never added address is absent, also beside an entry.
TEST(FunctionGraph, LookupsByEntry) {
  FunctionGraph graph;
  // 0x82000000 and 0x82000001 fall in the same word and must stay separate entries. For the last
  // one, address plus size exceeds 32 bits, so an exact lookup must not depend on the end address.
  const std::vector<uint32_t> entries = {0, 0x102, 0xFFFC, 0x10000, 0x82000000, 0x82000001, 0xFFFFFFFC, 0xFFFFFFFF};
  for (const uint32_t entry : entries) graph.addFunction(entry, 4, A::kGapFill);
  FunctionNode* replacing = graph.addFunction(0x10000, 8, A::kPdata);
  for (const uint32_t entry : entries) {
    ASSERT_NE(graph.getFunction(entry), nullptr) << std::hex << entry;
    EXPECT_EQ(graph.getFunction(entry)->address, entry);
    EXPECT_TRUE(graph.hasFunction(entry)) << std::hex << entry;
  }
  EXPECT_EQ(graph.getFunction(0x10000), replacing);
  // 0x100 is the start of the word that holds the entry 0x102, so it would be found if lookups
  // rounded to words. 0x20000 lies in a page without entries.
  for (const uint32_t absent : {4u, 0x100u, 0x104u, 0xFFF8u, 0x10004u, 0x20000u, 0x82000004u, 0xFFFFFFF8u}) {
    EXPECT_EQ(graph.getFunction(absent), nullptr) << std::hex << absent;
    EXPECT_FALSE(graph.hasFunction(absent)) << std::hex << absent;
  }
  for (const uint32_t removed : {0xFFFCu, 0x102u, 0xFFFFFFFCu}) {
    EXPECT_TRUE(graph.removeFunction(removed));
    EXPECT_FALSE(graph.hasFunction(removed)) << std::hex << removed;
    // A second removal reports false, so the return value tells whether a node was really there.
    EXPECT_FALSE(graph.removeFunction(removed));
  }
  EXPECT_TRUE(graph.hasFunction(0x10000));
  EXPECT_TRUE(graph.hasFunction(0xFFFFFFFF));
  // Eight entries less the three removed leave five; the replacement at 0x10000 did not add to the
  // count.
  EXPECT_EQ(graph.size(), entries.size() - 3);
}

// The registered entries in address order: nodes added in any order, each
// once however often it was replaced, without those since discovered or
// removed; a node added later shows up at the next call.
TEST(FunctionGraph, RegisteredEntries) {
  FunctionGraph graph;
  EXPECT_TRUE(graph.registeredEntries().empty());
  for (const uint32_t entry : {0x300u, 0x100u, 0x201u, 0x200u}) graph.addFunction(entry, 4, A::kGapFill);
  // Two replacements in a row at 0x100, from gap fill to discovered to pdata, must still give one
  // entry in the list.
  graph.addFunction(0x100, 4, A::kDiscovered);
  graph.addFunction(0x100, 4, A::kPdata);
  EXPECT_EQ(graph.registeredEntries(), (std::vector<uint32_t>{0x100, 0x200, 0x201, 0x300}));
  // Both ways of discovering a node take it out of the registered state, and so out of the list.
  // With 0x201 removed as well, only 0x100 and the new 0x50 remain.
  graph.getFunction(0x200)->discover({{0x200, 4}}, {}, {});
  graph.getFunction(0x300)->discoverAsImport();
  graph.removeFunction(0x201);
  graph.addFunction(0x50, 4, A::kDiscovered);
  EXPECT_EQ(graph.registeredEntries(), (std::vector<uint32_t>{0x50, 0x100}));
  graph.addFunction(0x200, 4, A::kPdata);  // a blank node replaces the discovered one
  EXPECT_EQ(graph.registeredEntries(), (std::vector<uint32_t>{0x50, 0x100, 0x200}));
}

TEST(FunctionGraph, SettersAimedAtAbsentFunctionsDoNothing) {
  FunctionGraph graph;
  graph.setFunctionName(0x100, "x");
  graph.setExceptionInfo(0x100, SehInfo{});
  graph.addLabel(0x100, 0x104);
  graph.addCall(0x100, 0x104, 0x200u);
  graph.addJumpTable(0x100, JumpTable{});
  graph.addUnresolvedJumpToFunction(0x100, 0x104, 0x200, false, false);
  // None of the calls above may create a node as a side effect.
  EXPECT_EQ(graph.size(), 0u);

  FunctionNode* node = graph.addFunction(0x100, 0x10, A::kPdata);
  graph.setFunctionName(0x100, "named");
  graph.setExceptionInfo(0x100, CxxEhInfo{0x1, 0x2, 3, {}, {}, {}});
  graph.addLabel(0x100, 0x900);  // no containment test
  graph.addCall(0x100, 0x104, ImportCallTarget{0x200, "xam.xex@5"});
  // The jump table's target 0x10C also becomes a label of the function. It is expected ahead of
  // 0x900 although it was added later, so the labels are kept in address order.
  graph.addJumpTable(0x100, JumpTable{0x108, 0, 3, {0x10C}});
  EXPECT_EQ(node->name, "named");
  EXPECT_EQ(std::get<CxxEhInfo>(node->exception_info).max_state, 3u);
  EXPECT_EQ(node->labels, (std::vector<uint32_t>{0x10C, 0x900}));
  EXPECT_EQ(std::get<ImportCallTarget>(node->calls.at(0).target).name, "xam.xex@5");
}

// The fourth argument of addUnresolvedJumpToFunction() tells a call from a jump, as the two log
// texts show. Three jumps wait here: 0x104 and 0x108 in a, and 0x204 in the sealed node.
TEST(FunctionGraph, WaitingJumpsResolveWhenTheirTargetIsAdded) {
  LogCapture log;
  FunctionGraph graph;
  FunctionNode* a = graph.addFunction(0x100, 0x40, A::kPdata);
  FunctionNode* sealed = graph.addFunction(0x200, 0x40, A::kPdata);
  graph.addUnresolvedJumpToFunction(0x100, 0x104, 0x900, true, false);
  graph.addUnresolvedJumpToFunction(0x100, 0x108, 0xA00, false, true);
  graph.addUnresolvedJumpToFunction(0x200, 0x204, 0x900, false, false);
  // The state is set by hand, because a node with a waiting jump would not be sealed by the graph.
  sealed->state = S::kSealed;
  EXPECT_TRUE(log.contains("trace|FunctionGraph: added unresolved call 0x00000104->0x00000900 to "
                           "function 0x00000100"));
  EXPECT_TRUE(log.contains("trace|FunctionGraph: added unresolved jump 0x00000108->0x00000A00 to "
                           "function 0x00000100"));

  // Adding the node settles waiting jumps to 0x900 in nodes that are not sealed. The jump to 0xA00
  // stays, since nothing has been added there.
  FunctionNode* target = graph.addFunction(0x900, 4, A::kDiscovered);
  ASSERT_EQ(a->tail_calls.size(), 1u) << "a waiting call resolves as a tail call on add";
  EXPECT_EQ(Target(a->tail_calls[0]), target);
  EXPECT_TRUE(a->calls.empty());
  ASSERT_EQ(a->unresolved.size(), 1u);
  EXPECT_EQ(a->unresolved[0].target, 0xA00u);
  EXPECT_EQ(sealed->unresolved.size(), 1u) << "a sealed node keeps its waiting jumps";
  EXPECT_TRUE(log.contains("trace|FunctionNode 0x00000100: resolved jump 0x00000104 -> 0x00000900 "
                           "as external to sub_00000900"));

  // With a node at the target the edge is recorded at once.
  graph.addUnresolvedJumpToFunction(0x100, 0x10C, 0x900, true, false);
  // The target is sealed, which does not matter: the edge is written to the caller a, whose state
  // is still open. Unlike a call that had to wait, the one at 0x10C is recorded as a call.
  graph.addUnresolvedJumpToFunction(0x100, 0x110, 0x200, false, false);
  ASSERT_EQ(a->calls.size(), 1u);
  EXPECT_EQ(Target(a->calls[0]), target);
  EXPECT_EQ(Target(a->tail_calls.at(1)), sealed);
  EXPECT_TRUE(log.contains("trace|FunctionGraph: immediately resolved 0x0000010C->0x00000900 as "
                           "call to sub_00000900"));
  EXPECT_TRUE(log.contains("trace|FunctionGraph: immediately resolved 0x00000110->0x00000200 as "
                           "tail call to sub_00000200"));
}

TEST(FunctionGraph, TryResolveFunctionTiesTargetsInsideTheFunctionToLabels) {
  LogCapture log;
  FunctionGraph graph;
  FunctionNode* f = graph.addFunction(0x100, 0x40, A::kDiscovered);
  // The function's range ends at 0x140 but its only block at 0x120. Resolution goes by the block,
  // so 0x110 becomes a label while 0x130 keeps waiting.
  f->discover({{0x100, 0x20}}, {}, {});
  graph.addUnresolvedJumpToFunction(0x100, 0x104, 0x110, false, true);   // inside a block
  graph.addUnresolvedJumpToFunction(0x100, 0x110, 0x130, false, false);  // in range, not a block
  graph.addUnresolvedJumpToFunction(0x100, 0x114, 0x800, false, false);  // nothing there
  EXPECT_EQ(graph.tryResolveFunction(0x100), 1u);
  EXPECT_EQ(f->labels, (std::vector<uint32_t>{0x110}));
  // The entries left over keep their order, the one from 0x110 first.
  ASSERT_EQ(f->unresolved.size(), 2u);
  EXPECT_EQ(f->unresolved[0].from, 0x110u);
  EXPECT_TRUE(log.contains("trace|FunctionGraph::tryResolveFunction 0x00000100: 3 unresolved jumps"));
  EXPECT_TRUE(log.contains("trace|  0x00000104->0x00000110: resolved as internal label"));
  EXPECT_TRUE(log.contains("trace|  0x00000110->0x00000130: still unresolved"));
  // Trying again without new nodes or blocks settles nothing, so a caller may repeat the pass
  // until it returns 0.
  EXPECT_EQ(graph.tryResolveFunction(0x100), 0u);
}

TEST(FunctionGraph, TryResolveFunctionRecordsCallsAsCallsAndSettlesEachBranchOnce) {
  LogCapture log;
  FunctionGraph graph;
  FunctionNode* f = graph.addFunction(0x100, 0x40, A::kDiscovered);
  f->discover({{0x100, 0x20}}, {}, {});
  FunctionNode* callee = graph.addFunction(0x800, 4, A::kPdata);
  // Placed directly, as if recorded before the callee existed.
  f->unresolved = {{0x104, 0x800, true, false},
                   {0x104, 0x800, true, false},
                   {0x104, 0x900, true, false},
                   {0x108, 0x800, false, false},
                   {0x10C, 0x900, false, false}};
  // Five entries stand for three branches. 0x104 is settled by its first match at 0x800, which
  // also drops its duplicate and its other target 0x900. With 0x108 that makes two, while 0x10C
  // finds no node at 0x900.
  EXPECT_EQ(graph.tryResolveFunction(0x100), 2u) << "a branch counts once";
  ASSERT_EQ(f->calls.size(), 1u) << "and gets one edge";
  EXPECT_EQ(Target(f->calls[0]), callee);
  ASSERT_EQ(f->tail_calls.size(), 1u);
  EXPECT_EQ(f->tail_calls[0].from, 0x108u);
  ASSERT_EQ(f->unresolved.size(), 1u) << "every entry of 0x104 is gone";
  EXPECT_EQ(f->unresolved[0].from, 0x10Cu);
  EXPECT_TRUE(log.contains("trace|  0x00000104->0x00000800: resolved as call to function sub_00000800"));
  EXPECT_TRUE(
      log.contains("trace|  0x00000108->0x00000800: resolved as tail call to function sub_00000800"));

  f->state = S::kSealed;
  // One jump is still waiting, but a sealed function is left alone. An absent function also gives
  // 0.
  EXPECT_EQ(graph.tryResolveFunction(0x100), 0u);
  EXPECT_EQ(graph.tryResolveFunction(0x555), 0u);
}

TEST(FunctionGraph, SealAllReady) {
  LogCapture log;
  FunctionGraph graph;
  FunctionNode* import = graph.addImportFunction(0x100, "imp");
  import->discoverAsImport();
  import->unresolved.push_back({0x100, 0x900, false, false});
  // Of the four nodes, this one is discovered and has nothing waiting, so it can seal. The import
  // seals despite its waiting jump.
  FunctionNode* ready = graph.addFunction(0x200, 4, A::kPdata);
  ready->discover({{0x200, 4}}, {}, {});
  graph.addFunction(0x300, 4, A::kPdata);  // never discovered
  FunctionNode* waiting = graph.addFunction(0x400, 8, A::kPdata);
  waiting->discover({{0x400, 8}}, {}, {});
  graph.addUnresolvedJumpToFunction(0x400, 0x404, 0x900, false, false);

  // Pending means not yet sealed, so all four count before the pass and the two that were refused
  // count after it.
  EXPECT_EQ(graph.countPendingFunctions(), 4u);
  EXPECT_EQ(graph.sealAllReady(), 2u);
  EXPECT_EQ(import->state, S::kSealed);
  EXPECT_EQ(ready->state, S::kSealed);
  EXPECT_EQ(graph.getFunction(0x300)->state, S::kRegistered);
  EXPECT_EQ(graph.countPendingFunctions(), 2u);
  EXPECT_EQ(graph.getPendingFunctions().size(), 2u);
  EXPECT_TRUE(log.contains(
      "debug|FunctionGraph::sealAllReady: 0x00000300 (sub_00000300) cannot seal (0 unresolved)"));
  EXPECT_TRUE(log.contains(
      "debug|FunctionGraph::sealAllReady: 0x00000400 (sub_00000400) cannot seal (1 unresolved)"));
  EXPECT_TRUE(log.contains("debug|  0x00000404 -> 0x00000900"));
  EXPECT_TRUE(log.contains("debug|FunctionGraph::sealAllReady: sealed 2 functions, 2 could not seal"));
  // Nothing has changed for the two refused nodes, so a second pass seals none.
  EXPECT_EQ(graph.sealAllReady(), 0u);
}

TEST(FunctionGraph, ExceptionHandlerExtentsShareRegisters) {
  FunctionGraph graph;
  FunctionNode* seh_owner = graph.addFunction(0x100, 0x40, A::kPdata);
  SehInfo seh;
  // Handlers and filters are both looked up as function entries. An address without a node, such
  // as 0x110 or 0x990, is passed over, since it gives no extent to mark.
  seh.scopes = {{0x100, 0x120, 0x400, 0},      // termination handler at 0x400
                {0x100, 0x120, 0x110, 0x700},  // jump target 0x110 (no node), filter 0x700
                {0x100, 0x120, 0x990, 0}};     // no node at the handler
  seh_owner->exception_info = seh;
  graph.addFunction(0x400, 0x40, A::kDiscovered);  // extent [0x400, 0x440)
  graph.addFunction(0x420, 0x8, A::kDiscovered);   // inside it
  graph.addFunction(0x440, 0x8, A::kDiscovered);   // adjacent, outside
  graph.addFunction(0x700, 0x10, A::kDiscovered);  // the filter

  FunctionNode* cxx_owner = graph.addFunction(0x200, 0x40, A::kPdata);
  CxxEhInfo cxx;
  // The first entry names an unwind handler at 0x800; the second has address 0 and contributes
  // nothing. The catch handler in the try block below is at 0x900.
  cxx.unwind_map = {{-1, 0x800}, {0, 0}};
  cxx.try_blocks = {{0, 0, 1, {{0, 0, 0, 0x900}}}};
  cxx_owner->exception_info = cxx;
  graph.addFunction(0x800, 0x10, A::kDiscovered);
  graph.addFunction(0x810, 0x10, A::kDiscovered);  // joined with 0x800's extent? no: starts at its end
  graph.addFunction(0x900, 0x0, A::kDiscovered);   // an empty extent marks nothing

  FunctionNode* already = graph.getFunction(0x420);
  already->share_registers = true;
  // The count covers newly marked functions: 0x420 lies in the extent of 0x400 but was already
  // marked, so it is left out. For the same reason the repeated call at the end returns 0.
  EXPECT_EQ(graph.collectExceptionHandlerRanges(), 3u);  // 0x400, 0x700, 0x800
  for (uint32_t marked : {0x400u, 0x420u, 0x700u, 0x800u}) {
    EXPECT_TRUE(graph.getFunction(marked)->share_registers) << std::hex << marked;
  }
  // Extents exclude their end, so 0x440 and 0x810, which start exactly where a handler ends, keep
  // their own registers. The owners are not marked either.
  for (uint32_t unmarked : {0x100u, 0x200u, 0x440u, 0x810u, 0x900u}) {
    EXPECT_FALSE(graph.getFunction(unmarked)->share_registers) << std::hex << unmarked;
  }
  EXPECT_EQ(graph.collectExceptionHandlerRanges(), 0u);
}

TEST(FunctionGraph, EdgesNeverPointAtADestroyedNode) {
  FunctionGraph graph;
  FunctionNode* caller = graph.addFunction(0x100, 0x40, A::kPdata);
  graph.addUnresolvedJumpToFunction(0x100, 0x104, 0x300, false, false);
  graph.addFunction(0x300, 0x10, A::kGapFill);  // resolves the waiting jump
  graph.addFunction(0x400, 0x10, A::kPdata);
  // The caller now gets two call edges to the same node, one through the jump path and one through
  // addCall(). Both ways must leave a trace of the caller, or a later change at 0x400 would miss
  // an edge.
  graph.addUnresolvedJumpToFunction(0x100, 0x108, 0x400, true, false);
  graph.addCall(0x100, 0x10C, graph.getFunction(0x400));

  // Removal turns the edge into a bare address.
  ASSERT_TRUE(graph.removeFunction(0x300));
  // The edge itself is kept with its target reduced to the address, so the caller does not lose
  // the fact that it branches there.
  ASSERT_EQ(caller->tail_calls.size(), 1u);
  EXPECT_EQ(std::get<uint32_t>(caller->tail_calls[0].target), 0x300u);

  // Replacement points the edges at the new node.
  FunctionNode* stronger = graph.addFunction(0x400, 0x20, A::kConfig);
  // The config node displaces the pdata node at 0x400, and both edges must follow, or they would
  // point at freed memory.
  ASSERT_EQ(caller->calls.size(), 2u);
  EXPECT_EQ(Target(caller->calls[0]), stronger);
  EXPECT_EQ(Target(caller->calls[1]), stronger);
  EXPECT_EQ(Target(caller->calls[1])->name, "sub_00000400");

  // The new node's referrers are known too: removing it leaves bare addresses.
  ASSERT_TRUE(graph.removeFunction(0x400));
  // This holds only if the replacement also took over the record of who refers to the node.
  EXPECT_EQ(std::get<uint32_t>(caller->calls[0].target), 0x400u);
  EXPECT_EQ(std::get<uint32_t>(caller->calls[1].target), 0x400u);
}

TEST(FunctionGraph, RegisterChunk) {
  LogCapture log;
  FunctionGraph graph;
  graph.registerChunk(0x82001000, 0x40);
  ASSERT_EQ(graph.chunks().size(), 1u);
  EXPECT_EQ(graph.chunks()[0].size, 0x40u);
  // The logged end is exclusive: 0x82001000 + 0x40 = 0x82001040.
  EXPECT_TRUE(log.contains("trace|FunctionGraph: registered chunk 0x82001000-0x82001040"));
}

}  // namespace
}  // namespace zav::codegen
