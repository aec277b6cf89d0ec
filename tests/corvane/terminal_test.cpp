// Terminal presentation of the built programs, with and without a
// pseudo-terminal on standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "contains_in_order.h"
#include "process.h"

namespace corvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Elapsed time varies between runs, so only its form is checked: digits, a point and one decimal.
const std::string kSeconds = "[0-9]+\\.[0-9]s";

// A run that fails at once: the manifest does not exist.
std::string Codegen() { return CommandLine(CORVANE_EXE, {"codegen", "missing_manifest.toml"}); }
// The end of the pattern accepts whatever advice follows on the same line, but no further line.
const std::string kNotAManifest =
    "missing_manifest\\.toml is not a manifest: no \\[project\\] section\\. [^\n]*";
std::string Scenario() { return CommandLine(PROGRESS_SCENARIO_EXE, {}); }

TEST(Terminal, BannerAndResultLineAreStyledOnATerminal) {
  // An empty NO_COLOR has to behave like an unset one: both keep the styles.
  for (const std::string env : {"env -u NO_COLOR ", "env NO_COLOR= "}) {
    const ProcessResult r = RunInTerminal(env + Codegen());
    EXPECT_EQ(r.status, 1);
    // MatchesRegex compares the whole output, so an additional line or escape sequence fails the
    // test too.
    EXPECT_THAT(
        r.out,
        MatchesRegex("\033\\[1mCorvane v0\\.10\\.0 - Xbox 360 Recompilation Toolkit\033\\[0m\n\n"
                     "\033\\[1;31mFailed: " + kNotAManifest + " \\(after " +
                     kSeconds + "\\)\033\\[0m\n"))
        << env;
  }
}

TEST(Terminal, NoColorSwitchesStylesOff) {
  // Any non-empty value turns the styles off even though a terminal is present. The layout and the
  // exit status stay as they were.
  const ProcessResult r = RunInTerminal("env NO_COLOR=1 " + Codegen());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, MatchesRegex("Corvane v0\\.10\\.0 - Xbox 360 Recompilation Toolkit\n\n"
                                  "Failed: " + kNotAManifest + " \\(after " +
                                  kSeconds + "\\)\n"));
}

TEST(Terminal, ProgressWithoutATerminalIsPlainLines) {
  // NO_COLOR is removed here so that the plain output can only be due to the missing terminal.
  const ProcessResult r = RunShell("env -u NO_COLOR " + Scenario());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The values follow from the scenario. The minor version is never set there and prints as 0,
  // giving 2.0.3377.49. The time stamp 1234567890 counts seconds since 1970, and the step's 2049
  // milliseconds print as 2.0s. The second step is never finished, so it has a start line but no
  // done line.
  EXPECT_THAT(r.err, MatchesRegex("Progress scenario\n\n"
                                  "Recompiling demo\n"
                                  "default\\.xex\n"
                                  "  Title ID: 4D53081F\n"
                                  "  Media ID: 12345678\n"
                                  "  Version:  2\\.0\\.3377\\.49\n"
                                  "  Filetime: 2009-02-13 23:31:30 UTC\n"
                                  "\n"
                                  "  start  default\\.xex\n"
                                  "  phase  default\\.xex: Scan\n"
                                  "a log line while the step is live\n"
                                  "  done   default\\.xex \\(2\\.0s\\)\n"
                                  "  start  project::module_registry\n"
                                  "  done   project phase\n"
                                  "  start  extra\\.xex\n"
                                  "Done in " +
                                  kSeconds + "\\.\n"));
}

TEST(Terminal, ProgressOnATerminalKeepsOneLiveLine) {
  const ProcessResult r = RunInTerminal("env -u NO_COLOR " + Scenario());
  EXPECT_EQ(r.status, 0);
  const std::string live = " \033[1mdefault.xex\033[0m [\033[2mScan\033[0m]";
  // Only the order of the fragments is checked, so additional redraws between them do no harm and
  // the timing need not be exact. The first two spinner frames come with the step's start and its
  // phase. The next two need the scenario's 350 ms pause, and the live line's return after the log
  // line needs its 250 ms pause.
  EXPECT_TRUE(ContainsInOrder(
      r.out, {"\033[1mProgress scenario\033[0m\n\n", "\033[1mRecompiling demo\033[0m\n",
              "\033[1mdefault.xex\033[0m\n  \033[36mTitle ID\033[0m: 4D53081F\n",
              "\r\033[K\033[36m\u2819\033[0m \033[1mdefault.xex\033[0m [\033[2mstart\033[0m]",
              "\r\033[K\033[36m\u2839\033[0m" + live,
              // the spinner thread's own redraws
              "\r\033[K\033[36m\u2838\033[0m" + live, "\r\033[K\033[36m\u283C\033[0m" + live,
              // a log line clears the live line, which comes back at the next tick
              "\r\033[K[\033[1;33mW\033[0m] a log line while the step is live\n", live,
              "\r\033[K  \033[32m\u2713\033[0m default.xex \033[2m(2.0s)\033[0m\n",
              " \033[1mproject::module_registry\033[0m",
              "\r\033[K  \033[32m\u2713\033[0m project::module_registry\n",
              " \033[1mextra.xex\033[0m [\033[2mstart\033[0m]",
              // the unfinished step's line is removed before the result line
              "\r\033[K\033[1;32mDone in "}));
}

TEST(Terminal, ProgressOnATerminalWithoutColour) {
  const ProcessResult r = RunInTerminal("env NO_COLOR=1 " + Scenario());
  EXPECT_EQ(r.status, 0);
  // Without colour the spinner, the tick and the line clearing remain, because the live line still
  // has to be redrawn in place.
  EXPECT_TRUE(ContainsInOrder(
      r.out, {"\r\033[K\u2819 default.xex [start]", "\r\033[K\u2839 default.xex [Scan]",
              "\r\033[K[W] a log line while the step is live\n",
              "\r\033[K  \u2713 default.xex (2.0s)\n", "\r\033[KDone in "}));
  // The line clearing is the only escape sequence left.
  std::string rest = r.out;
  // Each clearing sequence is three characters long: escape, bracket and K. With all of them
  // erased, an escape character still in the text must belong to a style.
  for (size_t at = rest.find("\033[K"); at != std::string::npos; at = rest.find("\033[K"))
    rest.erase(at, 3);
  EXPECT_THAT(rest, Not(HasSubstr("\033")));
}

}  // namespace
}  // namespace corvane::testing
