/*
 * Checks how build output is turned into a log and a short console text, from single lines up to
 * whole runs. The BuildLine tests call scan_build_line and LineSplitter directly. The BuildRunner
 * tests start a driver process that runs the build command and reports its result and peak memory
 * on stderr, which leaves stdout as pure console text to compare. Failures to start or to create
 * the log folder are tested in this process through run_step.
 */
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "pipeline/build_output.h"
#include "pipeline/steps.h"
#include "test_support.h"
#include "util/text.h"

namespace installer {
namespace {

using test::slurp;

// Adds this number of spaces to the text; it does not pad to a total width, so callers work out
// the difference themselves.
std::string padded(std::string text, size_t chars) { return text + std::string(chars, ' '); }

TEST(BuildLine, ProgressAndErrorLines) {
  struct Case {
    std::string line;
    std::string log;
    std::string console;
    BuildLineKind kind;
  };
  constexpr auto plain = BuildLineKind::plain;
  constexpr auto progress = BuildLineKind::progress;
  constexpr auto error = BuildLineKind::error;
  const std::string seventy(70, 'd');
  std::string accented;
  for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
  // A progress text fills 75 characters after the bracket, so that a shorter line wipes out the
  // longer one it overwrites after the carriage return. "Building CXX object x.obj" has 25
  // characters and gets 50 spaces. The texts of 70 characters and more are cut to 70, then three
  // dots and two spaces again make 75. The log takes the whole line, trimmed at its end but not at
  // its start.
  const Case cases[] = {
      {"[12/345] Building CXX object x.obj", "[12/345] Building CXX object x.obj",
       "\r    [12/345] " + padded("Building CXX object x.obj", 50), progress},
      {"  [1/2]   spaced out \t\r", "  [1/2]   spaced out", "\r    [1/2] " + padded("spaced out", 65), progress},
      {"[3/4]", "[3/4]", "\r    [3/4] " + padded("", 75), progress},
      {"[a] b/c", "[a] b/c", "\r    [a] " + padded("b/c", 72), progress},
      {"[12/345] " + seventy + "tail", "[12/345] " + seventy + "tail", "\r    [12/345] " + seventy + "..." + "  ",
       progress},
      {"[1/1] " + seventy, "[1/1] " + seventy, "\r    [1/1] " + seventy + "..." + "  ", progress},
      // Cut by characters, never inside a sequence; padded by characters.
      {"[1/1] " + accented, "[1/1] " + accented, "\r    [1/1] " + accented.substr(0, 140) + "..." + "  ", progress},
      {"[no slash] error: x", "[no slash] error: x", "\n    [no slash] error: x\n", error},
      {"[1/2 no bracket", "[1/2 no bracket", "", plain},
      {"  FAILED: obj/a.obj  ", "  FAILED: obj/a.obj", "\n    FAILED: obj/a.obj\n", error},
      {"FAILED:", "FAILED:", "\n    FAILED:\n", error},
      {"FAILED obj/a.obj", "FAILED obj/a.obj", "", plain},
      {"a.cpp(3): fatal error C1083: x", "a.cpp(3): fatal error C1083: x", "\n    a.cpp(3): fatal error C1083: x\n",
       error},
      {"LINK : LNK1181 x", "LINK : LNK1181 x", "\n    LINK : LNK1181 x\n", error},
      {"warning: fine", "warning: fine", "", plain},
      {"bad \xFF byte\r", "bad \xEF\xBF\xBD byte", "", plain},
      {"", "", "", plain},
  };
  for (const Case& c : cases) {
    // Both strings start with some text to prove that the scan appends to them and does not
    // replace what earlier lines left.
    std::string log = "earlier\n";
    std::string console = "shown";
    EXPECT_EQ(scan_build_line(c.line, log, console), c.kind) << c.line;
    EXPECT_EQ(log, "earlier\n" + c.log + "\n") << c.line;
    EXPECT_EQ(console, "shown" + c.console) << c.line;
  }
  std::string log;
  std::string console;
  // This linker error has a kind of its own, apart from the other errors, because the runner adds
  // a hint about a running game to its failure message.
  EXPECT_EQ(scan_build_line("LINK : fatal error LNK1104: cannot open file 'game.exe'", log, console),
            BuildLineKind::lnk1104_error);
}

// Feeds the chunks in order and collects the lines. Without the finish call, a last line that has
// no line end would not be asked for.
std::vector<std::string> split_into_lines(const std::vector<std::string>& chunks, bool finish = true) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  const auto on_line = [&](std::string_view line) { lines.emplace_back(line); };
  for (const std::string& chunk : chunks) splitter.feed(chunk, on_line);
  if (finish) splitter.finish(on_line);
  return lines;
}

TEST(BuildLine, SplitterKeepsMemoryBounded) {
  // Chunk borders carry no meaning: "ab" and "c" join into one line, and the line end that arrives
  // alone after "de" ends that line. The next one gives an empty line, and finish delivers the
  // "f".
  EXPECT_EQ(split_into_lines({"ab", "c\nde", "\n", "\n", "f"}), (std::vector<std::string>{"abc", "de", "", "f"}));
  // Text that already ended with a line end must not yield an extra empty line at finish.
  EXPECT_EQ(split_into_lines({"one\n"}), (std::vector<std::string>{"one"}));
  EXPECT_TRUE(split_into_lines({""}).empty());

  // Output without line ends comes out in pieces of the limit, each cut
  // before a sequence that would straddle it.
  const std::vector<std::string> long_lines = split_into_lines({std::string(3 * kMaxBuildLineBytes + 10, 'x')});
  ASSERT_EQ(long_lines.size(), 4u);
  EXPECT_EQ(long_lines[0].size(), kMaxBuildLineBytes);
  EXPECT_EQ(long_lines[3].size(), 10u);
  const std::vector<std::string> straddling =
      split_into_lines({std::string(kMaxBuildLineBytes - 1, 'a') + "\xC3\xA9" + std::string(kMaxBuildLineBytes, 'b')});
  // The first piece stops one byte short of the limit, as the two-byte character would not fit.
  // The second takes that character and limit - 2 of the b's, which leaves two b's for the third.
  ASSERT_EQ(straddling.size(), 3u);
  EXPECT_EQ(straddling[0], std::string(kMaxBuildLineBytes - 1, 'a'));
  EXPECT_TRUE(straddling[1].starts_with("\xC3\xA9" "b"));
  EXPECT_TRUE(is_valid_utf8(straddling[1]));
}

// Builds the smallest step the runner needs: an id, a title and the command, program first.
Step command_step(std::vector<std::string> run) {
  Step step;
  step.id = step.title = "s";
  step.run = std::move(run);
  return step;
}

// The build runner in a child driver (the test child's "run-logged" mode),
// so that its console text can be read from a pipe.
class BuildRunner : public test::TempDirTest {
 protected:
  static fs::path child() { return test::sibling_program("installer_test_child"); }

  struct Outcome {
    std::string console;
    std::string result;
    uint64_t peak_kb = 0;
  };

  // The driver gets the log path, then the command to run, which is the same test child again with
  // command_args. Its stderr holds the result text followed by "peak-kb " and a number.
  Outcome run_logged_child(const fs::path& log, std::vector<ProcessArg> command_args) const {
    ProcessCommand driver;
    driver.program = child();
    driver.args = {"run-logged", path_text(log), path_text(child())};
    driver.args.insert(driver.args.end(), command_args.begin(), command_args.end());
    // Freed memory goes back at once, so that the peak shows what is live.
    driver.env = {{"ASAN_OPTIONS", "quarantine_size_mb=0"}};
    const test::Captured captured = test::capture(driver);
    Outcome out{captured.out, captured.err};
    // Searches from the back, since the result text comes first. If the driver dies before it
    // writes the marker, the result stays empty and fails the comparison in the test.
    const size_t peak = captured.err.rfind("peak-kb ");
    if (peak != std::string::npos) {
      out.result = captured.err.substr(0, peak);
      // Skips the 8 characters of "peak-kb ".
      out.peak_kb = std::stoull(captured.err.substr(peak + 8));
    }
    return out;
  }

  static std::string shown(std::string_view args) { return path_text(child()) + " " + std::string(args); }
};

TEST_F(BuildRunner, ShowsProgressAndErrorsAndLogsBothStreams) {
  const fs::path log = dir / "new" / "folder" / "build.log";
  // The arguments are the stdout text, the stderr text and the exit code. The last stderr line has
  // no line end, so it is seen only if the runner finishes its splitter.
  const auto ran = run_logged_child(
      log, {"streams", "[1/3] Building a.obj\r\n[2/3] Building b.obj\nFAILED: b.obj\nplain output\n",
            "b.cpp(3): error: bad\nLINK : fatal error LNK1104: cannot open file 'game.exe'", "1"});
  EXPECT_EQ(ran.result, "error: build failed (3 error line(s)); full log: " + path_text(log) +
                            "\n    LNK1104 usually means the game is still running -- close it and run the installer "
                            "again.\n");
  // Each stream keeps its order; the two interleave freely, a console
  // text at a time.
  const std::vector<std::string> out_texts = {"\r    [1/3] " + padded("Building a.obj", 61),
                                              "\r    [2/3] " + padded("Building b.obj", 61), "\n    FAILED: b.obj\n"};
  const std::vector<std::string> err_texts = {"\n    b.cpp(3): error: bad\n",
                                              "\n    LINK : fatal error LNK1104: cannot open file 'game.exe'\n"};
  // Starts at 1 for the line end that closes the console text. With the pieces added, the total
  // must equal the console's size, which proves that nothing else was shown, such as "plain
  // output".
  size_t total = 1;
  for (const auto* texts : {&out_texts, &err_texts}) {
    size_t from = 0;
    for (const std::string& piece : *texts) {
      const size_t at = ran.console.find(piece, from);
      ASSERT_NE(at, std::string::npos) << piece << " in " << ran.console;
      from = at + piece.size();
      total += piece.size();
    }
  }
  EXPECT_EQ(ran.console.size(), total);
  EXPECT_TRUE(ran.console.ends_with("\n"));

  // The logged command quotes arguments with spaces and keeps their line breaks, so the header
  // itself spans several lines. It must be cut off before the rest is split.
  const std::string header = "$ " +
                             shown("streams \"[1/3] Building a.obj\r\n[2/3] Building b.obj\nFAILED: b.obj\nplain "
                                   "output\n\" \"b.cpp(3): error: bad\nLINK : fatal error LNK1104: cannot open "
                                   "file 'game.exe'\" 1") +
                             "\n";
  const std::string text = slurp(log);
  ASSERT_TRUE(text.starts_with(header)) << text;
  std::vector<std::string> lines;
  std::istringstream in(text.substr(header.size()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Sorted because the order between the two streams changes from run to run. The expected list is
  // in byte order: capitals, then the bracket, then small letters.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"FAILED: b.obj", "LINK : fatal error LNK1104: cannot open file 'game.exe'",
                                             "[1/3] Building a.obj", "[2/3] Building b.obj", "b.cpp(3): error: bad",
                                             "plain output"}));
}

TEST_F(BuildRunner, QuietSuccessAndStartFailures) {
  const fs::path log = dir / "build.log";
  const auto quiet = run_logged_child(log, {"exit", "0"});
  EXPECT_EQ(quiet.result, "ok\n");
  EXPECT_EQ(quiet.console, "\n");
  // The same log path serves the runs below too, and the comparison of the whole file shows that a
  // new run replaces the old log.
  EXPECT_EQ(slurp(log), "$ " + shown("exit 0") + "\n");

  // The exit code decides the result: error lines with exit code 0 are shown but still count as
  // success.
  const auto shown_errors = run_logged_child(log, {"streams", "", "x: error: only shown\n", "0"});
  EXPECT_EQ(shown_errors.result, "ok\n");
  EXPECT_EQ(shown_errors.console, "\n    x: error: only shown\n\n");

  const auto plain_failure = run_logged_child(log, {"exit", "2"});
  EXPECT_EQ(plain_failure.result, "error: build failed (0 error line(s)); full log: " + path_text(log) + "\n");

  ProcessCommand missing;
  missing.program = dir / "no-such-program";
  const auto not_started = run_step(command_step({path_text(missing.program)}), PlaceholderContext(), dir, {}, log);
  ASSERT_FALSE(not_started.has_value());
  EXPECT_TRUE(not_started.error().starts_with("could not start: " + path_text(missing.program) + ": "))
      << not_started.error();
  // The command is logged before the start is tried, so a program that cannot start still leaves
  // its header.
  EXPECT_EQ(slurp(log), "$ " + path_text(missing.program) + "\n");

  // A plain file stands where the log's folder would have to be, which makes creating that folder
  // fail on any platform.
  write("file", "");
  const auto no_folder = run_step(command_step({path_text(child()), "exit", "0"}), PlaceholderContext(), dir, {},
                                  dir / "file" / "sub" / "build.log");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_TRUE(no_folder.error().starts_with("creating " + path_text(dir / "file" / "sub") + ": ")) << no_folder.error();
}

TEST_F(BuildRunner, AMillionLinesInFlatMemory) {
  const fs::path log = dir / "build.log";
  // The small run gives the baseline for memory. Half of the flood is error lines, the other half
  // progress lines.
  const auto small = run_logged_child(log, {"flood", "10000", "1"});
  EXPECT_EQ(small.result, "error: build failed (5000 error line(s)); full log: " + path_text(log) + "\n");
  {
    const auto large = run_logged_child(log, {"flood", "1000000", "1"});
    EXPECT_EQ(large.result, "error: build failed (500000 error line(s)); full log: " + path_text(log) + "\n");
    EXPECT_EQ(std::count(large.console.begin(), large.console.end(), '\r'), 500000);
    const std::string text = slurp(log);
    // A million output lines and one for the command header.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1000001);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // A hundred times the lines may cost at most 16 MB more, so neither the log nor the console
    // text can be piling up in the runner.
    EXPECT_LT(large.peak_kb, small.peak_kb + 16 * 1024) << small.peak_kb << " KB for 10,000 lines";
  }

  // Output without line ends is logged in pieces, not gathered.
  const auto endless = run_logged_child(log, {"big", "8000000"});
  EXPECT_EQ(endless.result, "ok\n");
  EXPECT_LT(endless.peak_kb, small.peak_kb + 16 * 1024) << small.peak_kb << " KB for 10,000 lines";
  // The sum is the header, 8,000,000 bytes from each of two streams, and one line end per piece.
  // The division counts the full pieces and the 1 adds the rest: a limit of 65,536 would give 122
  // full pieces and a shorter one, so 123 line ends per stream.
  EXPECT_EQ(fs::file_size(log), ("$ " + shown("big 8000000") + "\n").size() + 16000000 +
                                    2 * (8000000 / kMaxBuildLineBytes + 1));
}

}  // namespace
}  // namespace installer
