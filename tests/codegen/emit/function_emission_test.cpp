/*
 * Emits small guest images of PowerPC words as C++ text and checks that text, the log and the set
 * of names the emission collects. A test fills in words and config before it adds functions,
 * because the image copies both into its context when that is first made. emit() then renders one
 * function, and callee names gather in referenced along the way. A LogCapture is opened before the
 * emission so that it sees the messages. The parameterized suite runs prebuilt scenarios and
 * compares the collected names alone.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "codegen/emit/emission_scenarios.h"
#include "codegen/config/config_test_support.h"

namespace zav::codegen {
namespace {

using namespace testing_support;

// The search restarts one character past the last hit, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(FunctionEmission, ImportNodeHasNoText) {
  EmissionImage image;
  image.words = {kBlr};
  image.import(A(0), "XamShowMessage");
  EXPECT_EQ(image.emit(A(0)), "");
}

TEST(FunctionEmission, FunctionWithoutBlocksIsAStubWithAWarning) {
  LogCapture log;
  EmissionImage image;
  // Registers the node on the graph directly, since image.function() would give it a block and
  // seal it.
  image.context().graph.addFunction(A(0), 4, FunctionAuthority::kPdata);
  EXPECT_TRUE(image.emit(A(0)).starts_with("// STUB: Function at 0x82000000"));
  EXPECT_TRUE(log.contains("warning|Function 0x82000000 has no blocks - generating stub")) << log.text();
}

TEST(FunctionEmission, UndecodableWordsAreCommentsAndOnlyNonZeroOnesWarn) {
  LogCapture log;
  EmissionImage image;
  image.words = {0, 1, kBlr};
  image.function(A(0), 12);
  const std::string text = image.emit(A(0));
  // The three lines stand together in address order, so an undecodable word does not end the
  // block: the blr at 0x82000008 is still emitted.
  EXPECT_NE(text.find("\t// .long 0x0\n\t// .long 0x1\n\t// blr \n"), std::string::npos) << text;
  EXPECT_EQ(log.text().find("Unable to decode instruction 0 "), std::string::npos) << log.text();
  EXPECT_TRUE(log.contains("warning|Unable to decode instruction 1 at 82000004")) << log.text();
}

TEST(FunctionEmission, UnmappedBlockIsSkippedWithAWarning) {
  LogCapture log;
  EmissionImage image;
  image.words = {kBlr};
  // The image holds one word at 0x82000000, so the second block has nothing behind it. The count
  // of one below is the comment line of the blr.
  image.function(A(0), 4, {{A(0), 4}, {0x83000000, 8}});
  const std::string text = image.emit(A(0));
  EXPECT_EQ(Count(text, "\t// "), 1u) << text;
  EXPECT_TRUE(log.contains("warning|Block 0x83000000 in function 0x82000000 has no mapped data - skipping"))
      << log.text();
}

// Only the words that the section holds are read.
TEST(FunctionEmission, BlockRunningPastItsSectionStopsAtTheSectionEnd) {
  LogCapture log;
  EmissionImage image;
  image.words = {kBlr, kBlr};
  // The block claims 64 bytes, or 16 words, but the section holds two, so reading stops at
  // 0x82000000 + 8.
  image.function(A(0), 64);
  EXPECT_EQ(Count(image.emit(A(0)), "\t// blr \n\treturn;\n"), 2u);
  EXPECT_TRUE(log.contains("warning|Block 0x82000000 in function 0x82000000 runs past its section - its words "
                           "from 0x82000008 on are skipped"))
      << log.text();
}

TEST(FunctionEmission, ExceptionScopesAreTraced) {
  LogCapture log;
  EmissionImage image;
  image.words = ScopedWords();
  AddScopedFunction(image);
  image.emit(A(0));
  EXPECT_TRUE(log.contains("trace|Function 0x82000000 has 2 SEH scopes")) << log.text();
}

struct ReferenceCase {
  const char* scenario;
  std::set<std::string> names;
};

class ReferencedNames : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferencedNames, EveryNamedCallIsCollected) {
  const auto& scenarios = EmissionScenarios();
  const auto found = std::find_if(scenarios.begin(), scenarios.end(), [](const EmissionScenario& s) {
    return std::string_view(s.name) == GetParam().scenario;
  });
  ASSERT_NE(found, scenarios.end());
  EmissionImage image;
  found->build(image);
  image.emit(found->checked);
  // Set equality fails on a surplus name as well as on a missing one.
  EXPECT_EQ(std::set<std::string>(image.referenced.begin(), image.referenced.end()), GetParam().names);
}

// Each test is named after its scenario string, so the strings must be unique and hold only
// letters, digits and underscores. The empty set checks that dropped register helpers are not
// collected either.
INSTANTIATE_TEST_SUITE_P(
    Emission, ReferencedNames,
    ::testing::Values(
        ReferenceCase{"calls", {"sub_82000014", "sub_82000000"}}, ReferenceCase{"tail_calls", {"sub_8200000C"}},
        ReferenceCase{"conditional_branches", {"sub_82000018"}},
        ReferenceCase{"bctr_through_a_configured_table", {"sub_82000008"}},
        ReferenceCase{"callee_sharing_registers_sees_the_locals", {"sub_82000018"}},
        ReferenceCase{"exception_scope_wraps_the_body", {"sub_8200000C", "__restgprlr_29"}},
        ReferenceCase{"register_helpers_are_dropped_with_local_registers", {}},
        ReferenceCase{"imports",
                      {"__imp__XamShowMessage", "__imp__KeQueryTime", "__imp__xam_abc", "__imp__xam_xex_9",
                       "__imp__xam_xex_5"}}),
    [](const auto& info) { return std::string(info.param.scenario); });

// The entry function is defined as xstart, so its callers name it so.
TEST(FunctionEmission, CallOfTheEntryFunctionNamesXstart) {
  EmissionImage image;
  image.words = {Bl(A(0), A(1)), kBlr};
  FunctionNode& caller = image.function(A(0), 4);
  caller.addCall(A(0), &image.function(A(1), 4));
  // This can be set after the functions are added: emitContext() reads entry_address at each
  // emission, unlike words and config.
  image.entry_address = A(1);
  EXPECT_NE(image.emit(A(0)).find("\txstart(ctx, base);\n"), std::string::npos);
  EXPECT_EQ(image.referenced, std::unordered_set<std::string>{"xstart"});
}

TEST(FunctionEmission, RegisterNamedTwiceIsDeclaredOnce) {
  EmissionImage image;
  image.words = {kBlr};
  // Both config changes must come before image.function(), which creates the context from a copy
  // of config.
  image.config.non_volatile_as_local = true;
  image.config.midasm_hook[A(0)] = {.name = "observe", .registers = {"r14", "r14"}};
  image.function(A(0), 4);
  const std::string text = image.emit(A(0));
  EXPECT_EQ(Count(text, "\tPPCRegister r14{};\n"), 1u) << text;
  EXPECT_NE(text.find("\tobserve(r14, r14);\n"), std::string::npos) << text;
}

TEST(FunctionEmission, BranchesThatLeaveOrMissTheFunctionAreLogged) {
  LogCapture log;
  EmissionImage image;
  // Word 2 jumps to 0x82000010, which lies inside the function's 20 bytes but past its only block
  // of 16, so no instruction is emitted there to carry a label. The first two targets lie outside
  // the function altogether.
  image.words = {Bc(kDnz, 0, A(0), 0x82004000), B(A(1), 0x82100000), B(A(2), A(4)), kBlr, kBlr};
  image.function(A(0), 20, {{A(0), 16}});
  image.emit(A(0));
  EXPECT_TRUE(log.contains("warning|bdnz at 82000000 branches outside function to 82004000")) << log.text();
  EXPECT_TRUE(log.contains("warning|Unresolved b target 0x82100000 from 0x82000004")) << log.text();
  EXPECT_TRUE(log.contains("error|Branch at 0x82000008 to 0x82000010 lands on no instruction of function "
                           "0x82000000"))
      << log.text();
}

}  // namespace
}  // namespace zav::codegen
