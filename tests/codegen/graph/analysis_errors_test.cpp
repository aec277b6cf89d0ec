/*
 * Collects analysis errors of several kinds and checks the report that PrintReport() writes to the
 * log, together with the counts and kind names it is built on. LogCapture gives the whole log as
 * text, so the order and the exact lines are compared.
 */
#include <string>

#include <gtest/gtest.h>

#include "codegen/graph/analysis_errors.h"
#include "codegen/config/config_test_support.h"

namespace zav::codegen {
namespace {

using testing_support::LogCapture;

TEST(AnalysisErrors, EmptyListPrintsNothing) {
  LogCapture log;
  AnalysisErrors errors;
  errors.PrintReport();
  EXPECT_EQ(log.text(), "");
}

TEST(AnalysisErrors, ReportGroupsByKindInOrderAdded) {
  LogCapture log;
  AnalysisErrors errors;
  // The groups follow the order of the kinds, not of the adds: UnresolvedCall is added second but
  // printed first. A kind without entries gets no heading, and value 9 ends up under "Unknown".
  errors.Add(AnalysisErrorKind::DiscontinuousFunction, 0x82000100, "first split");
  errors.Add(AnalysisErrorKind::UnresolvedCall, 0x82000200, 0x82000010, "bl 0x82000200 from 0x82000010");
  errors.Add(AnalysisErrorKind::DiscontinuousFunction, 0x82000300, 0x82000020, "second split");
  errors.Add(static_cast<AnalysisErrorKind>(9), 0x1, "odd");
  EXPECT_EQ(errors.Count(AnalysisErrorKind::DiscontinuousFunction), 2u);
  EXPECT_EQ(errors.Count(AnalysisErrorKind::MissingJumpTable), 0u);
  EXPECT_EQ(errors.size(), 4u);
  // The Add() without a source address stores 0, and the report then leaves out the "from" part of
  // the line.
  EXPECT_EQ(errors.entries()[0].from_address, 0u);
  errors.PrintReport();
  EXPECT_EQ(log.text(),
            "error|=== ANALYSIS ERRORS ===\n"
            "error|UnresolvedCall (1):\n"
            "error|  0x82000200 from 0x82000010: bl 0x82000200 from 0x82000010\n"
            "error|DiscontinuousFunction (2):\n"
            "error|  0x82000100: first split\n"
            "error|  0x82000300 from 0x82000020: second split\n"
            "error|Unknown (1):\n"
            "error|  0x00000001: odd\n"
            "error|Total: 4 errors\n");
}

TEST(AnalysisErrors, KindNames) {
  EXPECT_EQ(AnalysisErrorKindName(AnalysisErrorKind::JumpTargetOutOfBounds), "JumpTargetOutOfBounds");
  EXPECT_EQ(AnalysisErrorKindName(AnalysisErrorKind::UnimplementedInsn), "UnimplementedInsn");
  // Values outside the named kinds give "Unknown" on both sides, negative ones included.
  EXPECT_EQ(AnalysisErrorKindName(static_cast<AnalysisErrorKind>(5)), "Unknown");
  EXPECT_EQ(AnalysisErrorKindName(static_cast<AnalysisErrorKind>(-1)), "Unknown");
}

}  // namespace
}  // namespace zav::codegen
