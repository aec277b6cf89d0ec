// The phases that work on words and on the graph alone: Scan, Merge and
// Validate, over views built in memory.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "analysis/synthetic_image.h"
#include "codegen/analysis/analyze.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/config/codegen_flags.h"
#include "codegen/config/config_test_support.h"
#include "zav/error_codes.h"

namespace zav::codegen {
namespace {

using namespace testing_support;

// Builds a context whose .text starts at kCode and holds the given words, with a default config.
// The .data section is 32 zero words, twice what makes a data region in the cases below, so their
// expected lists also show that Scan leaves that section out.
CodegenContext ContextOver(const std::vector<uint32_t>& code, uint32_t scan_limit = 0) {
  FakeModule module;
  module.image = 0x40000;
  module.scan_limit = scan_limit;
  module.addSection(".text", kCode, Words(code));
  module.addSection(".data", kCode + 0x10000, Words(std::vector<uint32_t>(32, 0)), false);
  return CodegenContext(BinaryView::fromModule(module), CodegenConfig{});
}

// Ranges come back as half-open byte offsets from kCode, so expectations can be written without
// full addresses.
std::vector<std::pair<uint32_t, uint32_t>> Offsets(const std::vector<AddressRange>& ranges) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const AddressRange& r : ranges) out.emplace_back(r.start - kCode, r.end - kCode);
  return out;
}

using RangeList = std::vector<std::pair<uint32_t, uint32_t>>;

// One Scan input with its expected result. All offsets are in bytes from kCode, so word i of the
// code sits at 4 * i.
struct ScanCase {
  const char* name;
  std::vector<uint32_t> code;
  RangeList code_regions;
  RangeList data_regions = {};
  uint32_t scan_limit = 0;  // offset; 0 none
};

// Lies past the few words of .text that the cases build. Scan knows it as a handler only because
// the test lists it in exception_handler_funcs.
constexpr uint32_t kHandler = 0x82018000;

std::vector<uint32_t> Fill(std::vector<uint32_t> head, size_t zeros, std::vector<uint32_t> tail) {
  head.insert(head.end(), zeros, 0);
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Regions are half-open. With a handler after the zero at 4, the three words at 4, 8 and 12 are
// skipped and code resumes at 16; when the section ends at 12 there is no third word, so only the
// zero goes and the handler word counts as code. Sixteen filler words make a data region: 4 + 16 *
// 4 = 68. The 0xFFFFFFFF word counts towards that run but does not split code, which is why {0, 8}
// and {4, 68} overlap in the filler case.
std::vector<ScanCase> ScanCases() {
  return {
      {"ZeroWordSplits", {0x7C0802A6, 0, kBlr}, {{0, 4}, {8, 12}}},
      {"ZeroBeforeHandlerSkipsThreeWords", {kBlr, 0, kHandler, 0x82020000, kBlr}, {{0, 4}, {16, 20}}},
      {"HandlerTwoWordsBeforeTheEndSkipsOnlyTheZero", {kBlr, 0, kHandler}, {{0, 4}, {8, 12}}},
      {"FifteenZerosAreNoDataRegion", Fill({kBlr}, 15, {kBlr}), {{0, 4}, {64, 68}}},
      {"SixteenZerosAreADataRegion", Fill({kBlr}, 16, {kBlr}), {{0, 4}, {68, 72}}, {{4, 68}}},
      {"FillerRunAtTheEndCounts", Fill({kBlr, 0xFFFFFFFF}, 15, {}), {{0, 8}}, {{4, 68}}},
      {"CodeLimitCutsTheSection", Fill({kBlr, kBlr}, 16, {kBlr}), {{0, 4}}, {}, 4},
  };
}

class ScanPhase : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanPhase, Regions) {
  const ScanCase& c = GetParam();
  // A limit of 0 must stay 0 to mean none; adding kCode to it would put the limit at the start of
  // the section and cut everything.
  CodegenContext context = ContextOver(c.code, c.scan_limit == 0 ? 0 : kCode + c.scan_limit);
  context.analysis.exception_handler_funcs = {kHandler};
  ASSERT_TRUE(phases::Scan(context, nullptr));
  EXPECT_EQ(Offsets(context.code_regions), c.code_regions);
  EXPECT_EQ(Offsets(context.data_regions), c.data_regions);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Words, ScanPhase, testing::ValuesIn(ScanCases()),
                         [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

// 0x90000000 is in neither .text nor .data, so the result is the same as with no limit at all.
TEST(ScanPhaseLimits, CodeLimitOutsideEverySectionChangesNothing) {
  CodegenContext context = ContextOver({kBlr, 0, kBlr}, 0x90000000);
  ASSERT_TRUE(phases::Scan(context, nullptr));
  EXPECT_EQ(Offsets(context.code_regions), (RangeList{{0, 4}, {8, 12}}));
}

// A graph of two discovered functions: the caller's call waits for the callee.
struct MergeGraph {
  // Puts in a single function of 8 bytes whose one block covers it whole, with no calls or jumps
  // left to resolve. Tests that need a second function add it themselves.
  MergeGraph() : context(ContextOver({kBlr})) {
    FunctionGraph& graph = context.graph;
    graph.addFunction(kCode, 8, FunctionAuthority::kPdata)->discover({{kCode, 8}}, {}, {});
  }
  CodegenContext context;
};

TEST(MergePhase, SealsReadyFunctionsAfterOneQuietRound) {
  LogCapture log;
  MergeGraph g;
  ASSERT_TRUE(phases::Merge(g.context, nullptr));
  // One round that resolves nothing is enough to end the loop, and the only function is then
  // sealed.
  EXPECT_TRUE(log.contains("trace|Analyze: 1 iterations, resolved=0, sealed=1/1"));
  EXPECT_FALSE(log.text().find("PENDING") != std::string::npos);
  EXPECT_FALSE(log.text().find("share registers") != std::string::npos);
}

TEST(MergePhase, IterationLimitStopsTheRounds) {
  LogCapture log;
  MergeGraph g;
  FunctionGraph& graph = g.context.graph;
  // This function never gets a discover() call, unlike the one from MergeGraph.
  graph.addFunction(kCode + 0x100, 8, FunctionAuthority::kDiscovered);
  // The caller's blocks cover the jump's target, so the first round
  // resolves it; a second round would only find nothing more to do.
  graph.addUnresolvedJumpToFunction(kCode, kCode + 4, kCode + 0x104, false, false);
  // The limit is a process-wide flag reached by reference, so a changed value would leak into
  // later tests.
  const uint32_t saved = flag_max_resolve_iterations();
  flag_max_resolve_iterations() = 1;
  // The block now runs from kCode to kCode + 0x200 and so contains the jump target at kCode +
  // 0x104. The size is raised with it to keep the function's range and its block in step.
  graph.getFunction(kCode)->blocks = {{kCode, 0x200}};
  graph.getFunction(kCode)->size = 0x200;
  const Expected<void> result = phases::Merge(g.context, nullptr);
  // Restored before the assertion, because a failed ASSERT_TRUE returns from the test at once and
  // would skip it.
  flag_max_resolve_iterations() = saved;
  ASSERT_TRUE(result);
  EXPECT_TRUE(log.contains("trace|Analyze: 1 iterations, resolved=1, sealed=1/2"));
  EXPECT_TRUE(log.contains("debug|Analyze: 1 functions still PENDING with unresolved jumps"));
}

// A view of functions laid out at the given offsets, for validation.
class ValidateImage {
 public:
  explicit ValidateImage(std::vector<uint32_t> code) : code_(std::move(code)) {}

  // Must be called before the first context() or add(): the context is built from a copy of the
  // words, so later branches would not reach it. The source offset has to be a multiple of 4
  // inside the code, while the target may lie anywhere in branch range.
  void branch(uint32_t from, uint32_t to, bool link) { code_[from / 4] = Branch(kCode + from, kCode + to, link); }
  // Built on first use and then kept, so that all functions and config entries go into the same
  // graph.
  CodegenContext& context() {
    if (!context_) context_ = std::make_unique<CodegenContext>(ContextOver(code_));
    return *context_;
  }
  // Block starts are given as offsets and moved to guest addresses here. With no blocks the node
  // is added but not discovered, which leaves it without any code to check.
  FunctionNode* add(uint32_t offset, uint32_t size, FunctionAuthority authority, std::vector<FunctionBlock> blocks) {
    FunctionNode* node = context().graph.addFunction(kCode + offset, size, authority);
    for (FunctionBlock& b : blocks) b.start += kCode;
    if (!blocks.empty()) node->discover(std::move(blocks), {}, {});
    return node;
  }

 private:
  std::vector<uint32_t> code_;
  std::unique_ptr<CodegenContext> context_;
};

TEST(ValidatePhase, AcceptsBranchesIntoFunctionsAndRangesAndReportsTheRest) {
  LogCapture log;
  ValidateImage image(std::vector<uint32_t>(0x40, kNop));
  image.branch(0x00, 0x18, true);   // inside its own declared range, outside its blocks
  image.branch(0x04, 0x44, true);   // into the middle of another function's block
  image.branch(0x08, 0x80, false);  // to a funclet of size 0 without an edge
  image.branch(0x0C, 0xF0, true);   // into nothing
  image.branch(0x10, 0x40, true);   // a call with its edge
  // The range is 0x00 to 0x20 but the block stops at 0x14, just after the fifth branch. That gap
  // is what makes 0x18 a target inside the function and outside its blocks.
  FunctionNode* caller = image.add(0x00, 0x20, FunctionAuthority::kPdata, {{0x00, 0x14}});
  FunctionNode* callee = image.add(0x40, 0x10, FunctionAuthority::kDiscovered, {{0x40, 0x10}});
  image.add(0x80, 0, FunctionAuthority::kDiscovered, {});
  // The edge is keyed by the address of the branch at 0x10, and it is the one edge the trace line
  // counts as verified.
  caller->addCall(kCode + 0x10, callee);
  const Expected<void> result = phases::Validate(image.context(), nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, error_code::kInconsistentProject);
  // Of the five branches only those at 0x08 and 0x0C fail: the first lands on a known entry but
  // has no edge, the second lands in no function.
  EXPECT_EQ(result.error().message, "Validation failed: 2 unresolved calls");
  EXPECT_TRUE(log.contains("error|  0x82010080 from 0x82010008: b 0x82010080 from 0x82010008 in sub_82010000 - no "
                           "CallEdge recorded"));
  EXPECT_TRUE(log.contains("error|  0x820100F0 from 0x8201000C: bl 0x820100F0 from 0x8201000C - target not in any "
                           "function"));
  EXPECT_TRUE(log.contains("trace|Analyze: checked 5 branches in 3 functions, verified 1 edges"));
}

TEST(ValidatePhase, CleanGraphPrintsNoReport) {
  LogCapture log;
  ValidateImage image(std::vector<uint32_t>(8, kNop));
  image.add(0, 0x20, FunctionAuthority::kPdata, {{0, 0x20}});
  ASSERT_TRUE(phases::Validate(image.context(), nullptr));
  EXPECT_TRUE(log.contains("trace|Analyze: all calls resolve"));
  EXPECT_EQ(log.text().find("ANALYSIS ERRORS"), std::string::npos);
}

TEST(ValidatePhase, DeclaredFunctionsAreComparedWithTheGraph) {
  LogCapture log;
  ValidateImage image(std::vector<uint32_t>(0x40, kNop));
  // This call builds the context, so the entries go straight into the config that Validate will
  // read.
  CodegenConfig& config = image.context().config;
  config.functions[kCode] = {0x40, 0, "declared", 0, false};
  config.functions[kCode + 0x60] = {4, 0, "", kCode, false};  // a chunk: never checked
  config.functions[kCode + 0x70] = {4, 0, "", 0, false};      // no node
  config.functions[kCode + 0x80] = {4, 0, "", 0, false};      // outranked
  // The declared range is 0x00 to 0x40, so the entries at 0x10 and 0x20 both fall inside it. A
  // pdata entry there is worth a debug line, a discovered one a warning.
  image.add(0x00, 0x40, FunctionAuthority::kConfig, {});
  image.add(0x10, 4, FunctionAuthority::kPdata, {});
  image.add(0x20, 4, FunctionAuthority::kDiscovered, {});
  image.add(0x80, 4, FunctionAuthority::kImport, {});
  // Mismatches with the declared functions are only logged; the phase still succeeds.
  ASSERT_TRUE(phases::Validate(image.context(), nullptr));
  EXPECT_TRUE(log.contains("debug|[functions] 0x82010000 size 0x40 contains pdata 0x82010010"));
  EXPECT_TRUE(log.contains("warning|[functions] 0x82010000 size 0x40 split by discovered entry point 0x82010020"));
  EXPECT_TRUE(log.contains("warning|[functions] 0x82010070 is not a function entry point"));
  EXPECT_TRUE(log.contains("warning|[functions] 0x82010080 outranked by import"));
  EXPECT_EQ(log.text().find("0x82010060 is not"), std::string::npos);
}

}  // namespace
}  // namespace zav::codegen
