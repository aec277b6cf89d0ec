/*
 * Runs each emission scenario as its own test: builds a fresh image, emits the checked function
 * and looks for the expected pieces in the text, then for those that must be absent.
 */
#include <gtest/gtest.h>

#include "codegen/emit/emission_scenarios.h"

namespace zav::codegen::testing_support {
namespace {

}  // namespace

// Stands outside the unnamed namespace, beside the type, so that GoogleTest finds it by
// argument-dependent lookup and prints the name.
void PrintTo(const EmissionScenario& scenario, std::ostream* out) { *out << scenario.name; }

namespace {

class EmissionScenarioTest : public ::testing::TestWithParam<EmissionScenario> {};

TEST_P(EmissionScenarioTest, TextHoldsItsPieces) {
  const EmissionScenario& scenario = GetParam();
  EmissionImage image;
  scenario.build(image);
  const std::string text = image.emit(scenario.checked);
  if (scenario.exact) {
    ASSERT_EQ(scenario.expected.size(), 1u);
    EXPECT_EQ(text, scenario.expected.front());
  }
  size_t at = 0;
  for (const std::string& piece : scenario.expected) {
    // Searching from the end of the previous piece enforces the order and keeps two pieces from
    // matching the same text.
    const size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order:\n" << piece << "\nin:\n" << text;
    at = found + piece.size();
  }
  for (const std::string& piece : scenario.absent) {
    EXPECT_EQ(text.find(piece), std::string::npos) << piece << "\nin:\n" << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Emission, EmissionScenarioTest, ::testing::ValuesIn(EmissionScenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zav::codegen::testing_support
