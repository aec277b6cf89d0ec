/*
 * Checks the text and order of the error report, the counts per kind and the names of the kinds,
 * with the log captured as level|message lines.
 */
#include <gtest/gtest.h>

#include "codegen/analysis_errors.h"
#include "codegen/config_test_support.h"

namespace zav::codegen {
namespace {

using testing_support::LogCapture;

TEST(AnalysisErrors, EmptyListPrintsNoReport) {
  LogCapture log;
  AnalysisErrors errors;
  errors.PrintReport();
  EXPECT_EQ(log.text(), "");
}

TEST(AnalysisErrors, ReportGroupsByKindInAddedOrder) {
  LogCapture log;
  AnalysisErrors errors;
  // The report orders groups by kind number, so UnresolvedCall (0) precedes DiscontinuousFunction
  // (3) although it was added second; within a group the order of adding holds. An entry added
  // without a from address prints no "from" part.
  errors.Add(AnalysisErrorKind::DiscontinuousFunction, 0x82000010, 0x82000004, "first split");
  errors.Add(AnalysisErrorKind::UnresolvedCall, 0x82000020, "no caller");
  errors.Add(AnalysisErrorKind::DiscontinuousFunction, 0x82000030, "second split");
  // 7 has no name of its own: it is printed as Unknown and still counts towards the total of 4.
  errors.Add(static_cast<AnalysisErrorKind>(7), 0x82000040, 0x82000044, "odd kind");
  errors.PrintReport();
  EXPECT_EQ(log.text(),
            "error|=== ANALYSIS ERRORS ===\n"
            "error|UnresolvedCall (1):\n"
            "error|  0x82000020: no caller\n"
            "error|DiscontinuousFunction (2):\n"
            "error|  0x82000010 from 0x82000004: first split\n"
            "error|  0x82000030: second split\n"
            "error|Unknown (1):\n"
            "error|  0x82000040 from 0x82000044: odd kind\n"
            "error|Total: 4 errors\n");
  EXPECT_EQ(errors.Count(AnalysisErrorKind::DiscontinuousFunction), 2u);
  EXPECT_EQ(errors.Count(AnalysisErrorKind::MissingJumpTable), 0u);
  // entries() keeps the order of adding, so index 1 is the UnresolvedCall, whose from address
  // defaults to 0.
  EXPECT_EQ(errors.entries()[1].from_address, 0u);
}

TEST(AnalysisErrors, KindNames) {
  // Values 0 to 4 have names; 5 and -1 lie just outside on either side.
  const std::pair<int32_t, const char*> names[] = {
      {0, "UnresolvedCall"},        {1, "MissingJumpTable"},  {2, "JumpTargetOutOfBounds"},
      {3, "DiscontinuousFunction"}, {4, "UnimplementedInsn"}, {5, "Unknown"},
      {-1, "Unknown"},
  };
  for (const auto& [value, name] : names) {
    EXPECT_EQ(AnalysisErrorKindName(static_cast<AnalysisErrorKind>(value)), name) << value;
  }
}

}  // namespace
}  // namespace zav::codegen
