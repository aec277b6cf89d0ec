#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "captured_stderr.h"
#include "codegen/log_categories.h"
#include "corvane/presentation.h"
#include "corvane/progress_view.h"

namespace corvane::ui {
namespace {

using corvane::testing::CapturedStderr;
using corvane::testing::ContainsInOrder;

class ProgressViewTest : public CapturedStderr {
 protected:
  // Waits until the text holds `piece` after position `from` (the spinner
  // thread draws on its own schedule).
  bool WaitFor(const std::string& piece, size_t from) {
    for (int i = 0; i < 300; ++i) {
      const std::string text = Text();
      if (text.size() > from && text.find(piece, from) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

zav::codegen::ModuleInfo Module(std::string_view name, uint32_t time_stamp) {
  zav::codegen::ModuleInfo info;
  info.name = name;
  info.title_id = 0x4D53081F;
  info.media_id = 0xAB;
  info.version_major = 2;
  info.version_build = 3377;
  info.version_qfe = 49;
  info.time_stamp = time_stamp;
  return info;
}

TEST_F(ProgressViewTest, WithoutATerminalEachEventIsOnePlainLine) {
  Init({.interactive = false, .color = false});
  {
    ProgressView view("Recompiling demo");
    view.OnPhase("Register");  // no step yet: ignored
    view.OnStepDone(5);        // ignored as well
    view.OnModuleInfo(Module("default.xex", 1234567890));
    view.OnModuleInfo(Module("extra.xex", 0));
    view.OnStepStart("default.xex", 0);
    view.OnPhase("Scan");
    view.OnStepDone(2049);
    view.OnProjectPhaseStart("module_registry");
    view.OnProjectPhaseDone();
    view.OnStepStart("extra.xex", 1);  // still running when the view goes
  }
  EXPECT_EQ(Text(),
            "Recompiling demo\n"
            "default.xex\n"
            "  Title ID: 4D53081F\n"
            "  Media ID: 000000AB\n"
            "  Version:  2.0.3377.49\n"
            "  Filetime: 2009-02-13 23:31:30 UTC\n"
            "\n"
            "extra.xex\n"
            "  Title ID: 4D53081F\n"
            "  Media ID: 000000AB\n"
            "  Version:  2.0.3377.49\n"
            "  Filetime: (none)\n"
            "\n"
            "  start  default.xex\n"
            "  phase  default.xex: Scan\n"
            "  done   default.xex (2.0s)\n"
            "  start  project::module_registry\n"
            "  done   project phase\n"
            "  start  extra.xex\n");
}

TEST_F(ProgressViewTest, LiveLineFollowsStepsAndPhasesOnATerminal) {
  Init({.interactive = true, .color = true});
  {
    ProgressView view("Recompiling demo");
    view.OnPhase("Register");  // before any step: nothing at all
    view.OnStepStart("b.xex", 3);
    view.OnPhase("Scan");
    view.OnStepStart("b.xex", 3);  // the same index again resets the phase
    view.OnStepDone(2049);
    view.OnProjectPhaseStart("dll_targets.cmake");
    view.OnProjectPhaseDone();
  }
  const std::string text = Text();
  EXPECT_EQ(text.find("Register"), std::string::npos);
  EXPECT_TRUE(ContainsInOrder(
      text, {"\033[1mRecompiling demo\033[0m\n",
             "\r\033[K\033[36m\u2819\033[0m \033[1mb.xex\033[0m [\033[2mstart\033[0m]",
             "\r\033[K\033[36m\u2839\033[0m \033[1mb.xex\033[0m [\033[2mScan\033[0m]",
             " \033[1mb.xex\033[0m [\033[2mstart\033[0m]",
             "\r\033[K  \033[32m\u2713\033[0m b.xex \033[2m(2.0s)\033[0m\n",
             " \033[1mproject::dll_targets.cmake\033[0m",
             "\r\033[K  \033[32m\u2713\033[0m project::dll_targets.cmake\n"}));
  // Both live lines became permanent, so the destructor cleared nothing.
  EXPECT_TRUE(text.ends_with("project::dll_targets.cmake\n"));
}

TEST_F(ProgressViewTest, SpinnerRedrawsAndALogLineTakesALineOfItsOwn) {
  Init({.interactive = true, .color = false});
  ProgressView view("Recompiling demo");
  view.OnStepStart("default.xex", 0);
  view.OnPhase("Discover");
  // The two events drew frames 1 and 2; frame 4 comes from the thread's ticks.
  EXPECT_TRUE(WaitFor("\r\033[K\u283C default.xex [Discover]", 0));
  const size_t before_log = Text().size();
  CORE_LOG_WARN("found {} gaps", 3);
  EXPECT_TRUE(ContainsInOrder(Text().substr(before_log), {"\r\033[K[W] found 3 gaps\n"}));
  const size_t after_log = Text().size();
  EXPECT_TRUE(WaitFor(" default.xex [Discover]", after_log)) << "the live line comes back";
  // Without colour the live line still clears the line but carries no style.
  const std::string text = Text();
  EXPECT_EQ(text.find("\033[0m"), std::string::npos);
  EXPECT_EQ(text.find("\033[3"), std::string::npos);
}

TEST_F(ProgressViewTest, DestroyingTheViewMidStepRemovesTheLiveLine) {
  Init({.interactive = true, .color = true});
  {
    ProgressView view("Recompiling demo");
    view.OnStepStart("default.xex", 0);
    view.OnPhase("Merge");
  }
  const std::string text = Text();
  EXPECT_TRUE(text.ends_with("[\033[2mMerge\033[0m]\r\033[K")) << ::testing::PrintToString(text);
  // The progress flag is off again: log lines no longer clear the line first.
  CORE_LOG_WARN("after");
  EXPECT_EQ(Text().substr(text.size()), "[\033[1;33mW\033[0m] after\n");
}

TEST_F(ProgressViewTest, CreatingAViewNeedsThePresentation) {
  EXPECT_THROW(ProgressView("x"), std::logic_error);
}

}  // namespace
}  // namespace corvane::ui
