/*
 * Compares, byte for byte, what the console output of corvane::ui writes to standard error, with
 * and without a terminal and colour. Most tests call Init with fixed settings, so the result does
 * not depend on where they run, then print and compare the captured text. The log sink is also
 * tested alone, with std::cerr redirected into a string. The presentation is global state: the
 * first Init holds until Shutdown, and the test of the uninitialised state needs to start without
 * one.
 */
#include <functional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "captured_stderr.h"
#include "codegen/log_categories.h"
#include "corvane/presentation.h"

namespace corvane::ui {
namespace {

using corvane::testing::CapturedStderr;

class PresentationTest : public CapturedStderr {};

// One combination of sink settings and log level, with the exact bytes expected for the message
// "payload".
struct LogLineCase {
  bool interactive;
  bool color;
  bool progress_active;
  spdlog::level::level_enum level;
  std::string expected;
};

TEST_F(PresentationTest, LogLinesCarryThePrefixOnlyOnATerminal) {
  // Off a terminal just the message remains, even with colour and progress switched on. On a
  // terminal an active progress line adds "\r\033[K" in front, which returns to the line's start
  // and erases it, so a debug message becomes "\r\033[K[D] payload".
  const std::vector<LogLineCase> cases = {
      {false, false, false, spdlog::level::warn, "payload\n"},
      {false, true, true, spdlog::level::err, "payload\n"},
      {true, false, false, spdlog::level::info, "[I] payload\n"},
      {true, false, true, spdlog::level::debug, "\r\033[K[D] payload\n"},
      {true, true, false, spdlog::level::trace, "[\033[2mT\033[0m] payload\n"},
      {true, true, false, spdlog::level::debug, "[\033[36mD\033[0m] payload\n"},
      {true, true, false, spdlog::level::info, "[\033[32mI\033[0m] payload\n"},
      {true, true, false, spdlog::level::warn, "[\033[1;33mW\033[0m] payload\n"},
      {true, true, false, spdlog::level::err, "[\033[1;31mE\033[0m] payload\n"},
      {true, true, true, spdlog::level::critical, "\r\033[K[\033[1;31mC\033[0m] payload\n"},
      {true, true, false, spdlog::level::off, "[?\033[0m] payload\n"},
  };
  for (const LogLineCase& c : cases) {
    std::ostringstream out;
    // Restored before the expectation runs, so that a failure report is not written into `out`.
    std::streambuf* previous = std::cerr.rdbuf(out.rdbuf());
    PresentationSink sink(c.interactive, c.color);
    {
      // The progress flag is set with the sink's mutex held; the inner block releases it before
      // the sink is asked to log.
      std::lock_guard lock(sink.mutex());
      sink.set_progress_active(c.progress_active);
    }
    // The expected lines show nothing of this pattern: the sink's own format must win.
    sink.set_pattern("%Y %l %v ignored");
    sink.log(
        spdlog::details::log_msg(spdlog::source_loc{"f.cpp", 1, "f"}, "core", c.level, "payload"));
    std::cerr.rdbuf(previous);
    EXPECT_EQ(out.str(), c.expected) << "interactive " << c.interactive << ", color " << c.color
                                     << ", progress " << c.progress_active << ", level " << c.level;
  }
}

TEST_F(PresentationTest, InitRoutesEveryLoggerThroughTheSinkUntilShutdown) {
  Init({.interactive = true, .color = false});
  Init({.interactive = false, .color = false});  // ignored: the first sink stays
  EXPECT_TRUE(IsInteractive());
  CORE_LOG_WARN("through {}", "the sink");
  Shutdown();
  // A second Shutdown has to be harmless.
  Shutdown();
  CORE_LOG_WARN("not captured");
  EXPECT_EQ(Text(), "[W] through the sink\n");
  EXPECT_THROW(IsInteractive(), std::logic_error);
}

TEST_F(PresentationTest, EveryOutputOperationNeedsAnInitialisedPresentation) {
  const std::vector<std::function<void()>> operations = {
      [] { Banner("x"); },
      [] { Section("x", {}); },
      [] { IssueList("x", {}); },
      [] { Done(1); },
      [] { Failed("x", 1); },
      [] { IsInteractive(); },
      [] { SetProgressActive(true); },
      [] { OutputLock lock; },
  };
  // An operation that returns normally reaches ADD_FAILURE, and an exception of another type
  // escapes the handler, so both fail the test.
  for (const auto& operation : operations) {
    try {
      operation();
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "corvane::ui not initialised; call ui::Init first");
    }
  }
  EXPECT_EQ(Text(), "");
}

TEST_F(PresentationTest, SectionAlignsValuesAfterTheLongestKey) {
  Init({.interactive = false, .color = false});
  const std::vector<SectionEntry> module = {{"Title ID", "4D53081F"},
                                            {"Media ID", "12345678"},
                                            {"Version", "2.0.3377.49"},
                                            {"Filetime", "(none)"}};
  // Values start in one column per section: the longest key has 8 characters, so "Version:" gets
  // two spaces and "SDK:" six. An empty title prints no line of its own, but each section still
  // ends with a blank line.
  Section("default.xex", module);
  Section("", std::vector<SectionEntry>{{"Manifest", "a/b_manifest.toml"}, {"SDK", "0.10.0"}});
  Section("Empty", {});
  Section("", {});
  EXPECT_EQ(Text(),
            "default.xex\n"
            "  Title ID: 4D53081F\n"
            "  Media ID: 12345678\n"
            "  Version:  2.0.3377.49\n"
            "  Filetime: (none)\n"
            "\n"
            "  Manifest: a/b_manifest.toml\n"
            "  SDK:      0.10.0\n"
            "\n"
            "Empty\n"
            "\n"
            "\n");
}

TEST_F(PresentationTest, BlocksAreStyledOnlyWithColour) {
  Init({.interactive = true, .color = true});
  Banner("Corvane");
  Section("Title", std::vector<SectionEntry>{{"Key", "value"}});
  IssueList("Stale includes", std::vector<Issue>{{"src/a.cpp:3", "stale include: x.h", "hint"}});
  EXPECT_EQ(Text(),
            "\033[1mCorvane\033[0m\n\n"
            "\033[1mTitle\033[0m\n  \033[36mKey\033[0m: value\n\n"
            "\033[1;33mStale includes\033[0m\n  \033[36msrc/a.cpp:3\033[0m  stale include: x.h\n"
            "    \033[2mhint\033[0m\n\n");
}

TEST_F(PresentationTest, IssueWithoutDetailHasNoDetailLine) {
  Init({.interactive = false, .color = false});
  IssueList("", std::vector<Issue>{{"a.cpp:1", "first", ""}, {"b.cpp:2", "second", "why"}});
  EXPECT_EQ(Text(), "  a.cpp:1  first\n  b.cpp:2  second\n    why\n\n");
}

TEST_F(PresentationTest, ResultLinesShowTenthsOfSeconds) {
  Init({.interactive = false, .color = false});
  // The arguments are milliseconds: 1234 shows as 1.2s and 49 as 0.0s.
  Done(1234);
  Done(49);
  Failed("bad thing (code: -3)", 2049);
  EXPECT_EQ(Text(), "Done in 1.2s.\nDone in 0.0s.\nFailed: bad thing (code: -3) (after 2.0s)\n");
}

TEST_F(PresentationTest, ResultLinesInColour) {
  Init({.interactive = true, .color = true});
  Done(0);
  Failed("x", 100);
  EXPECT_EQ(Text(), "\033[1;32mDone in 0.0s.\033[0m\n\033[1;31mFailed: x (after 0.1s)\033[0m\n");
}

}  // namespace
}  // namespace corvane::ui
