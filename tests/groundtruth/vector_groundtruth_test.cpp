/*
 * Loads the VMX cases afresh for each test, keeps those with a VMX128 twin and runs them through
 * the twin's translation.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "groundtruth/case_parser.h"
#include "groundtruth/emitted_translation.h"
#include "groundtruth/harness.h"
#include "groundtruth/toolchain.h"

namespace gt {
namespace {

class VmxCases : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running.
    if (const std::string missing = MissingTools(BuildToolchain()); !missing.empty()) {
      GTEST_SKIP() << "not found by the build: " << missing;
    }
    auto loaded = LoadCaseFile(std::filesystem::path(GT_CASES_DIR) / "vmx.cases");
    ASSERT_TRUE(loaded) << loaded.error().message;
    cases_ = std::move(*loaded);
  }

  // Each row runs once per mode: 3 rows in 2 modes count as 6.
  static size_t Runs(const std::vector<Case>& cases) {
    size_t runs = 0;
    for (const Case& c : cases) runs += c.rows.size() * c.modes.size();
    return runs;
  }

  std::vector<Case> cases_;
};

TEST_F(VmxCases, Vmx128TwinsOnRenumberedRegistersComputeWhatTheirVmxFormsCompute) {
  std::vector<Case> twins;
  for (const Case& c : cases_) {
    if (HasVmx128Twin(c)) twins.push_back(c);
  }
  // Keeps the test from passing on an empty or much reduced selection.
  ASSERT_GE(twins.size(), 20u);
  auto report = RunCases(twins, TranslateVmx128Twin);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_TRUE(report->failures.empty()) << Describe(*report);
  // No failures alone would not show that every row ran in every mode.
  EXPECT_EQ(report->runs, Runs(twins));
}

}  // namespace
}  // namespace gt
