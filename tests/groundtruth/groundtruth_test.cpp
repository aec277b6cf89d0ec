/*
 * Runs guest snippets and their translations through the harness and checks the report. The
 * parameterized test loads each case file and expects every run to agree. The HarnessFaults tests
 * check the harness itself: one gives it translations that are wrong or stop early, the other
 * supplies its own translator and looks at the words and addresses it receives. All of them are
 * skipped when the build did not find the tools.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "groundtruth/case_parser.h"
#include "groundtruth/harness.h"
#include "groundtruth/native/gt_layout.h"
#include "groundtruth/snippet_translation.h"
#include "groundtruth/toolchain.h"

namespace gt {
namespace {

// The case files, one per instruction family.
constexpr const char* kCaseFiles[] = {
    "integer.cases",
    "memory.cases",
    "float.cases",
    "vector.cases",
    "branch.cases",
    "vmx.cases",
};

size_t ExpectedRuns(const std::vector<Case>& cases) {
  size_t runs = 0;
  // Each row runs once in each mode, so two rows in modes 32 and 64 make four runs.
  for (const Case& c : cases) runs += c.rows.size() * c.modes.size();
  return runs;
}

class CaseFile : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (const std::string missing = MissingTools(BuildToolchain()); !missing.empty()) {
      GTEST_SKIP() << "not found by the build: " << missing;
    }
  }
};

TEST_P(CaseFile, TranslationsComputeWhatTheGuestComputes) {
  auto cases = LoadCaseFile(std::filesystem::path(GT_CASES_DIR) / GetParam());
  ASSERT_TRUE(cases) << cases.error().message;
  auto report = RunCases(*cases, TranslateSnippet);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_TRUE(report->failures.empty()) << Describe(*report);
  // An empty failure list would also result if nothing had run, so the number of agreeing runs is
  // checked too.
  EXPECT_EQ(report->runs, ExpectedRuns(*cases));
}

// Test names may hold only letters, digits and underscores, so "integer.cases" becomes "integer".
// The part before the dot must be unique among the files.
INSTANTIATE_TEST_SUITE_P(Families, CaseFile, ::testing::ValuesIn(kCaseFiles),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// The harness must tell a wrong translation from a right one, and a run that
// fails from the runs around it.
class HarnessFaults : public CaseFile {};

// Each case goes wrong in its own way: a subtraction in place of the add, a translation that stops
// at ZAV_UNIMPLEMENTED, and a byte stored at offset 2 where the guest stores it at offset 1. The
// modes are chosen so that both the 32-bit and the 64-bit group contain failures.
constexpr std::string_view kFaultyCases = R"(
mode = 32 64

[wrong_operation]
asm = <<END
	add r3, r4, r5
	blr
END
cpp = <<END
DEFINE_ZAV_FUNC(gt_wrong_operation) {
	ZAV_FUNC_PROLOGUE();
	ctx.r3.u64 = ctx.r4.u64 - ctx.r5.u64;
	return;
}
END
row = r4=5 r5=0
row = r4=5 r5=2

[unimplemented]
mode = 64
asm = <<END
	li r3, 1
	blr
END
cpp = <<END
DEFINE_ZAV_FUNC(gt_unimplemented) {
	ZAV_FUNC_PROLOGUE();
	ZAV_UNIMPLEMENTED(0x82000010, "li");
}
END
row = r3=0

[wrong_memory]
mode = 32
asm = <<END
	stb r3, 1(r4)
	blr
END
cpp = <<END
DEFINE_ZAV_FUNC(gt_wrong_memory) {
	ZAV_FUNC_PROLOGUE();
	ZAV_STORE_U8(ctx.r4.u32 + 2, ctx.r3.u8);
	return;
}
END
watch = 0x40000000 4
row = r3=0xAB r4=0x40000000
)";

// The fixture inherits only the tool check from CaseFile. A TEST_F has no parameter, so GetParam
// must not be called here.
TEST_F(HarnessFaults, DifferencesAndFailedRunsAreReportedRunByRun) {
  auto cases = ParseCases(kFaultyCases, "faults");
  ASSERT_TRUE(cases) << cases.error().message;
  auto report = RunCases(*cases);
  ASSERT_TRUE(report) << report.error().message;
  // r5=0 gives the same result both ways; r5=2 does not, in both modes.
  EXPECT_EQ(report->runs, 2u);
  // Six runs in all: two agree and four fail. The failures are grouped by mode before case, so
  // [wrong_memory] in mode 32 precedes the 64-bit failure of [wrong_operation].
  ASSERT_EQ(report->failures.size(), 4u) << Describe(*report);
  EXPECT_NE(report->failures[0].find("[wrong_operation] mode 32, row 2"), std::string::npos);
  EXPECT_NE(report->failures[0].find("r3: guest 0x00000007, native 0x00000003"), std::string::npos)
      << report->failures[0];
  EXPECT_NE(report->failures[1].find("[wrong_memory] mode 32"), std::string::npos);
  // The unequal offsets show in the bytes: AB is the second of the four for the guest and the
  // third for the native side.
  EXPECT_NE(report->failures[1].find("memory 0x40000000+4: guest 00AB0000, native 0000AB00"),
            std::string::npos)
      << report->failures[1];
  EXPECT_NE(report->failures[2].find("r3: guest 0x0000000000000007, native 0x0000000000000003"),
            std::string::npos)
      << report->failures[2];
  EXPECT_NE(report->failures[3].find("[unimplemented] mode 64, row 1"), std::string::npos);
  // The translation stops before it can deliver a state, so the report has the program's own
  // message instead of a field comparison.
  EXPECT_NE(report->failures[3].find("no result from the native program"), std::string::npos);
  EXPECT_NE(report->failures[3].find("Unimplemented PPC instruction: li"), std::string::npos)
      << report->failures[3];
  // A failed ASSERT returns before this point and leaves the work directory in place.
  std::error_code ignored;
  std::filesystem::remove_all(report->work_dir, ignored);
}

// Cases without cpp are translated from the words the guest program holds.
TEST_F(HarnessFaults, ATranslatorGetsTheAssembledWordsAtTheirAddress) {
  auto cases = ParseCases(R"(
mode = 32 64
[first]
asm = <<END
	blr
END
row =
[second]
asm = <<END
	add r3, r4, r5
	blr
END
row = r4=1 r5=2
)", "words");
  ASSERT_TRUE(cases) << cases.error().message;
  std::vector<Snippet> seen;
  auto report = RunCases(*cases, [&](const Case& c, const Snippet& snippet) -> zav::Expected<Translation> {
    // Copied, so that the words can be checked after RunCases has returned.
    seen.push_back(snippet);
    const std::string name = fmt::format("sub_{:08X}", snippet.address);
    std::string body = c.name == "second" ? "\tctx.r3.u64 = ctx.r4.u64 + ctx.r5.u64;\n" : "";
    // The second member names the function to enter and must match the one defined in the text.
    return Translation{fmt::format("DEFINE_ZAV_FUNC({}) {{\n\tZAV_FUNC_PROLOGUE();\n{}\treturn;\n}}\n", name, body), name};
  });
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_TRUE(report->failures.empty()) << Describe(*report);
  EXPECT_EQ(report->runs, 4u);
  // Two calls for four runs: the translator is asked once per case, not once per mode.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].address, kCodeBase);
  EXPECT_EQ(seen[0].words, std::vector<uint32_t>{0x4E800020});
  // The first snippet is a single word of 4 bytes, so the next one starts at the following
  // multiple of 16.
  EXPECT_EQ(seen[1].address, kCodeBase + 16) << "snippets start 16-byte aligned";
  EXPECT_EQ(seen[1].words, (std::vector<uint32_t>{0x7C642A14, 0x4E800020}));
}

}  // namespace
}  // namespace gt
