// The command line of the built `corvane` program, run as a child process.
#include <filesystem>
#include <fstream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "contains_in_order.h"
#include "process.h"

namespace corvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Also serves as the start of a regular expression in the failure test, so a change to the text
// must keep it usable as a pattern.
constexpr std::string_view kBanner = "Corvane v0.10.0 - Xbox 360 Recompilation Toolkit";

// env is put before the program unquoted, so the shell reads it as words of its own: "env
// NAME=value" runs the program with that variable set.
ProcessResult Corvane(const std::vector<std::string>& args, std::string_view env = "") {
  return RunShell(std::string(env) + " " + CommandLine(CORVANE_EXE, args));
}

// The output is compared whole, so neither a banner nor a log line may appear on either stream.
TEST(CorvaneCli, VersionPrintsTheVersionOnly) {
  const ProcessResult r = Corvane({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0.10.0\n");
  EXPECT_EQ(r.err, "");
}

// Help that was asked for is a success: it goes to stdout with status 0, banner included, and
// stderr stays empty.
TEST(CorvaneCli, HelpListsOptionsFlagsAndSubcommandsInOrder) {
  const ProcessResult r = Corvane({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ContainsInOrder(
      r.out, {std::string(kBanner), "Usage: corvane [OPTIONS] SUBCOMMAND", "-h,--help", "--version",
              "--log-level LEVEL", "--log-file PATH", "-v,--verbose", "-f,--force",
              "Configuration Variables:", "--log_level TEXT", "--log_file TEXT", "Subcommands:",
              "codegen", "Analyze and generate C++ code", "init", "Initialize a new project",
              "recompile-tests", "Generate Catch2 tests from PPC assembly"}));
}

// The message is looked for as plain text anywhere in stderr, not as a pattern.
struct ParseErrorCase {
  std::vector<std::string> args;
  int status;
  std::string message;
};

// The statuses are those of CLI11's error classes: 104 for a failed conversion, 105 for a failed
// validation, 106 for something required that is absent, 109 for surplus arguments. They keep a
// wrong command line apart from a subcommand that ran and failed, which gives 1.
TEST(CorvaneCli, CommandLineErrorsEndDuringParsingWithCli11Codes) {
  const std::vector<ParseErrorCase> cases = {
      {{}, 106, "A subcommand is required"},
      {{"codegen", "--log_level", "loud"}, 105, "--log_level: invalid value 'loud'"},
      {{"codegen", "--bogus"}, 109, "The following argument was not expected: --bogus"},
      {{"codegen", "a_manifest.toml", "b_manifest.toml"}, 109, "not expected: b_manifest.toml"},
      {{"init", "module", "--project-root", "r", "--xex-path", "x", "--guest-path", "g"},
       106,
       "--project-name is required"},
      {{"recompile-tests", "--bin-dir", "b"}, 106, "--asm-dir is required"},
      {{"codegen", "--max_jump_table_entries", "abc"}, 105,
       "--max_jump_table_entries: invalid value 'abc'"},
      {{"init", "--project-name", "a", "--xex-path", "b", "achievements", "x.xex", "--language",
        "ja"},
       104, "Could not convert: --language = ja"},
  };
  for (const ParseErrorCase& c : cases) {
    const std::string line = CommandLine(CORVANE_EXE, c.args);
    const ProcessResult r = RunShell(line);
    EXPECT_EQ(r.status, c.status) << line;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << line;
    // Without banner and "Failed:" line, the output shows that no subcommand had started its work.
    EXPECT_THAT(r.err, Not(HasSubstr(std::string(kBanner)))) << "no banner: " << line;
    EXPECT_THAT(r.err, Not(HasSubstr("Failed:"))) << line;
    EXPECT_EQ(r.out, "") << line;
  }
}

// A subcommand whose work fails ends with the "Failed:" line and status 1;
// the runs take place in an empty folder.
TEST(CorvaneCli, SubcommandFailuresEndWithTheFailedLineAndStatusOne) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "corvane-cli-fail";
  // Files left by an earlier, aborted run would change the messages, the manifest search above
  // all.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The second part of each pair is put into a regular expression. Brackets and dots that matter
  // are therefore escaped, and .* stands for the text that follows the fixed part of a message.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"codegen"}, "No manifest .toml found in " + dir.string()},
      {{"codegen", "game_manifest.toml", "-v", "-f", "--target", "a", "--target", "b",
        "--log_level", "debug", "--ignore-stamp"},
       "game_manifest.toml is not a manifest: no \\[project\\] section\\..*"},
      {{"init", "--project-name", "My Game", "--xex-path", "game/default.xex", "--scan-dll"},
       "Entrypoint XEX not found: " + (dir / "game/default.xex").string()},
      {{"init", "--project-name", "a", "--xex-path", "b", "module", "--project-root", "r",
        "--xex-path", "x", "--guest-path", "g"},
       "Cannot read project root '" + (dir / "r").string() + "': .*"},
      {{"init", "--project-name", "a", "--xex-path", "b", "achievements", "default.xex", "out",
        "--language", "3"},
       "XEX not found: default.xex"},
      {{"recompile-tests", "--bin-dir", "b", "--asm-dir", "a", "--output", "o", "-v"},
       "Cannot read asm folder a"},
  };
  for (const auto& [args, message] : cases) {
    // The relative paths in the arguments resolve in the empty folder because cd runs in the same
    // shell, just before the program.
    const std::string line = CommandLine("cd", {dir.string()}) + " && " + CommandLine(CORVANE_EXE, args);
    const ProcessResult r = RunShell(line);
    EXPECT_EQ(r.status, 1) << line;
    // The pattern has to match all of stderr: the banner comes first, then a blank line, then any
    // number of other lines, and the "Failed:" line is last. The elapsed time varies, so only its
    // form is fixed, as in "(after 0.0s)".
    EXPECT_THAT(r.err, MatchesRegex(std::string(kBanner) + "\n\n(.|\n)*Failed: " + message +
                                    " \\(after [0-9]+\\.[0-9]s\\)\n"))
        << line;
    EXPECT_EQ(r.out, "") << line;
  }
  std::filesystem::remove_all(dir);
}

// Both -v and the --log_level flag win over the --log-level option, wherever they stand on the
// line. Only stderr is examined, since the outcome of codegen itself does not matter here.
TEST(CorvaneCli, LogLevelPrecedence) {
  // An unknown level reaches the runtime's logging set-up, which says so; the
  // warning shows which level text `corvane` handed over.
  const std::string warning = "Unknown log level 'bogus', using info";
  EXPECT_THAT(Corvane({"--log-level", "bogus", "codegen"}).err, HasSubstr(warning));
  EXPECT_THAT(Corvane({"--log-level", "bogus", "codegen", "-v"}).err, Not(HasSubstr(warning)));
  EXPECT_THAT(Corvane({"--log_level", "warn", "--log-level", "bogus", "codegen"}).err,
              Not(HasSubstr(warning)));
  // A value from the environment does not replace the option.
  EXPECT_THAT(Corvane({"--log-level", "bogus", "codegen"}, "env ZAV_LOG_LEVEL=warn").err,
              HasSubstr(warning));
}

// When both are given, the --log_file flag wins over the --log-file option.
TEST(CorvaneCli, LogFileOptionAndFlag) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "corvane-cli-log";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // A path below a regular file cannot be opened whatever the user's rights are, which makes the
  // failure certain. The temporary stream closes the file at the end of the statement.
  std::ofstream(dir / "plain") << "a file, not a folder";
  const std::string good = (dir / "good.log").string();
  const std::string bad = (dir / "plain" / "below.log").string();
  const std::string complaint = "Cannot open log file " + bad;

  EXPECT_THAT(Corvane({"--log-file", bad, "codegen"}).err, HasSubstr(complaint));
  // An empty path counts as no log file, not as one that fails to open.
  EXPECT_THAT(Corvane({"--log-file", "", "codegen"}).err, Not(HasSubstr("Cannot open log file")));
  // The option names a usable file, so the complaint can only come from the flag's path.
  EXPECT_THAT(Corvane({"--log-file", good, "--log_file", bad, "codegen"}).err,
              HasSubstr(complaint));
  const ProcessResult r = Corvane({"--log-file", good, "codegen"});
  EXPECT_THAT(r.err, Not(HasSubstr("Cannot open log file")));
  EXPECT_TRUE(std::filesystem::exists(good));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvane::testing
