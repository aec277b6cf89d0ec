/*
 * Checks how RunPendingAction frames an action: banner first, then a Done line and status 0, or a
 * Failed line and status 1 for a returned error or an escaping exception. Each call brings the
 * presentation up and takes it down again, so one test can make several calls in a row.
 */
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "captured_stderr.h"
#include "corvane/presentation.h"
#include "corvane/progress_view.h"
#include "corvane/run_command.h"
#include "zav/error_codes.h"

namespace corvane::cli {
namespace {

using ::testing::MatchesRegex;

class RunPendingActionTest : public corvane::testing::CapturedStderr {};

const ui::InitOptions kPlain{.interactive = false, .color = false};

TEST_F(RunPendingActionTest, SuccessAndEmptyActionEndWithDone) {
  EXPECT_EQ(RunPendingAction(kPlain, "Banner", [] { return zav::Expected<>{}; }), 0);
  EXPECT_EQ(RunPendingAction(kPlain, "Banner", PendingAction{}), 0);
  // MatchesRegex has to match the whole text, so extra output fails the test; only the elapsed
  // time is left open.
  EXPECT_THAT(Text(), MatchesRegex("Banner\n\nDone in [0-9]+\\.[0-9]s\\.\n"
                                   "Banner\n\nDone in [0-9]+\\.[0-9]s\\.\n"));
}

TEST_F(RunPendingActionTest, ReturnedErrorEndsWithFailedAndStatusOne) {
  const PendingAction fails = [] { return std::unexpected(zav::Error{zav::error_code::kInvalidInput, "No manifest", -2}); };
  EXPECT_EQ(RunPendingAction(kPlain, "Banner", fails), 1);
  EXPECT_THAT(Text(),
              MatchesRegex("Banner\n\nFailed: No manifest \\(code: -2\\) \\(after [0-9.]+s\\)\n"));
}

TEST_F(RunPendingActionTest, EscapingExceptionIsReportedAndThePresentationShutDown) {
  const PendingAction throws_std = []() -> zav::Expected<> {
    throw std::runtime_error("template 'init/main_cpp' failed");
  };
  const PendingAction throws_other = []() -> zav::Expected<> { throw 42; };
  EXPECT_EQ(RunPendingAction(kPlain, "B", throws_std), 1);
  // IsInteractive throws only without a presentation, which shows that the shutdown also happens
  // after an exception.
  EXPECT_THROW(ui::IsInteractive(), std::logic_error) << "presentation still up";
  EXPECT_EQ(RunPendingAction(kPlain, "B", throws_other), 1);
  EXPECT_THAT(Text(),
              MatchesRegex("B\n\nFailed: template 'init/main_cpp' failed \\(after [0-9.]+s\\)\n"
                           "B\n\nFailed: unknown exception \\(after [0-9.]+s\\)\n"));
}

TEST_F(RunPendingActionTest, ExceptionThroughALiveProgressViewStopsItsSpinner) {
  const PendingAction throws = []() -> zav::Expected<> {
    ui::ProgressView view("Recompiling demo");
    view.OnStepStart("default.xex", 0);
    // Leaves the spinner's thread time to draw, so the exception meets a view that is active.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    throw std::runtime_error("filesystem error: cannot create directory");
  };
  EXPECT_EQ(RunPendingAction({.interactive = true, .color = false}, "B", throws), 1);
  // Unwinding destroys the view before the failure is reported, so the sequence that clears the
  // live line stands directly before "Failed".
  EXPECT_TRUE(corvane::testing::ContainsInOrder(
      Text(),
      {"default.xex [start]", "\r\033[KFailed: filesystem error: cannot create directory"}));
}

}  // namespace
}  // namespace corvane::cli
