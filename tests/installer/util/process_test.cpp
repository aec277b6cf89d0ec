/*
 * Checks how commands are described, quoted, started and captured, and how a typed answer is read.
 * The text tests need no process and cover the Windows rules on every platform. The others start a
 * small helper program whose first argument selects what it does, such as printing its arguments
 * or exiting with a code, so that what really reached the child can be compared with what was
 * sent.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "util/child_process.h"
#include "util/console.h"
#include "util/files.h"

namespace installer {
namespace {

using test::capture;

ProcessCommand command_of(const fs::path& program, std::vector<ProcessArg> args = {}) {
  ProcessCommand command;
  command.program = program;
  command.args = std::move(args);
  return command;
}

// The helper is looked up by name through sibling_program, and the first argument is its mode.
ProcessCommand child(std::vector<ProcessArg> args) {
  return command_of(test::sibling_program("installer_test_child"), std::move(args));
}

// This text is for messages, not for running: an inner quote is not escaped, and the program is
// left bare even when its path has spaces, so it cannot be parsed back reliably.
TEST(CommandLineText, QuotesArgumentsWithSpacesOnly) {
  const ProcessCommand command = command_of(text_path("cmake"), {"-S", "C:\\My Port", "--fresh", "a\"b"});
  EXPECT_EQ(command_line_text(command), "cmake -S \"C:\\My Port\" --fresh a\"b");
  const ProcessCommand spaced = command_of(text_path("C:\\Program Files\\x.exe"));
  EXPECT_EQ(command_line_text(spaced), "C:\\Program Files\\x.exe");
}

TEST(WindowsCommandLine, QuotesForTheChildsParser) {
  // Backslashes are special only in front of a quote. Those before an inner quote are doubled and
  // one more is added, so two become five. Those at the end are doubled only if the argument gets
  // quotes, otherwise the last would escape the closing one: "C:\dir\" stays as it is while "C:\my
  // dir\" ends in two. An empty argument needs quotes or it would vanish.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(quote_windows_arg(arg), quoted) << arg;

  // The flag on the last argument marks it as verbatim, so its own quotes and the && go into the
  // line untouched.
  const ProcessCommand command =
      command_of(text_path("C:\\Program Files\\cmake.exe"), {"-S", "a b", ProcessArg("\"x y\" && z", true)});
  EXPECT_EQ(windows_command_line(command), "\"C:\\Program Files\\cmake.exe\" -S \"a b\" \"x y\" && z");
}

TEST(Environment, SettingsReplaceByName) {
  const std::vector<std::string> inherited = {"=C:=C:\\work", "Path=C:\\bin", "HOME=/h", "keep=1"};
  // When case is ignored, "PATH" drops the inherited "Path" and is appended with its new spelling.
  // "NEW" and "new" then share one entry, which keeps the first spelling and place but takes the
  // last value, giving NEW=b. When case counts, all four are separate variables and nothing
  // inherited is replaced. The entry starting with "=" must survive both ways.
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"PATH", "D:\\bin"}, {"NEW", "a"}, {"new", "b"}, {"home", "x"}};
  EXPECT_EQ(merge_environment(inherited, settings, true),
            (std::vector<std::string>{"=C:=C:\\work", "keep=1", "PATH=D:\\bin", "NEW=b", "home=x"}));
  EXPECT_EQ(merge_environment(inherited, settings, false),
            (std::vector<std::string>{"=C:=C:\\work", "Path=C:\\bin", "HOME=/h", "keep=1", "PATH=D:\\bin", "NEW=a",
                                      "new=b", "home=x"}));
}

TEST(ChildProcess, RunCheckedJudgesTheExitCode) {
  EXPECT_TRUE(run_checked(child({"exit", "0"})).has_value());
  const ProcessCommand failing = child({"exit", "3"});
  EXPECT_EQ(run_checked(failing).error(), "command failed (3): " + command_line_text(failing));

  const ProcessCommand missing = command_of(test::sibling_program("no-such-program"), {"a b"});
  const std::string error = run_checked(missing).error();
  EXPECT_TRUE(error.starts_with("could not start: " + command_line_text(missing) + ": ")) << error;
  // Error 2 means "file not found" on Windows and on POSIX systems alike, so one expectation
  // serves both.
  EXPECT_TRUE(error.ends_with(" (os error 2)")) << error;
}

TEST(ChildProcess, CommandOutputOnlyOnSuccess) {
  EXPECT_EQ(command_output(child({"args", "hello", "world"})), "hello\nworld\n");
  // Only standard output is returned; "err" went to the other stream.
  EXPECT_EQ(command_output(child({"streams", "out", "err"})), "out");
  EXPECT_EQ(command_output(child({"exit", "1"})), std::nullopt);
  EXPECT_EQ(command_output(command_of(test::sibling_program("no-such-program"))), std::nullopt);
  EXPECT_EQ(command_output(child({"args", "caf\xC3\xA9"})), "caf\xC3\xA9\n");
}

TEST(ChildProcess, ArgumentsArriveUnchanged) {
  // On Windows these are joined into one line and split again by the child, so each entry is a
  // case that wrong quoting would break: empty, ending in backslashes, holding quotes or tabs, or
  // outside ASCII.
  const std::vector<std::string> args = {"plain",     "with space", "",          "quote\"inside", "\"quoted\"",
                                         "trailing\\", "sp ace\\",  "a\\\\\"b", "tab\tx",       "caf\xC3\xA9 \xE2\x82\xAC"};
  std::vector<ProcessArg> command_args = {"args"};
  std::string expected;
  for (const std::string& arg : args) {
    command_args.emplace_back(arg);
    expected += arg + "\n";
  }
  const auto result = capture(child(command_args));
  EXPECT_EQ(result.code, 0u);
  EXPECT_EQ(result.out, expected);
}

TEST(ChildProcess, VerbatimArgumentsAreNotQuoted) {
  const auto result = capture(child({"args", ProcessArg("\"a b\" c", true)}));
#ifdef _WIN32
  // The raw text joins the command line, where the child's parser takes the quotes as grouping and
  // sees two arguments.
  EXPECT_EQ(result.out, "a b\nc\n");
#else
  // Arguments are passed as a list here, so there is no quoting to leave out and the text arrives
  // whole.
  EXPECT_EQ(result.out, "\"a b\" c\n");
#endif
}

TEST(ChildProcess, EnvironmentAndWorkingFolder) {
  ProcessCommand command = child({"env", "INSTALLER_TEST_VALUE"});
  // A name set twice takes the later value.
  command.env = {{"INSTALLER_TEST_VALUE", "first"}, {"INSTALLER_TEST_VALUE", "second"}};
  EXPECT_EQ(capture(command).out, "second");
  EXPECT_EQ(capture(child({"env", "INSTALLER_TEST_UNSET"})).out, "<unset>");
#ifdef _WIN32
  command.env = {{"installer_test_value", "any case"}};
  EXPECT_EQ(capture(command).out, "any case");
#endif

  const fs::path folder = fs::path(::testing::TempDir());
  ProcessCommand in_folder = child({"cwd"});
  in_folder.cwd = folder;
  // Both sides go through full_path, because the same folder can be spelled differently, for
  // example with a trailing separator.
  EXPECT_EQ(full_path(text_path(capture(in_folder).out)), full_path(folder));
}

TEST(ChildProcess, BothStreamsAreDrainedTogether) {
  // More than any pipe buffer on both streams: one reader alone would
  // leave the child blocked on the other.
  const auto result = capture(child({"big", "3000000"}));
  EXPECT_EQ(result.code, 0u);
  EXPECT_EQ(result.out.size(), 3000000u);
  EXPECT_EQ(result.err.size(), 3000000u);
  const auto streams = capture(child({"streams", "to out", "to err"}));
  EXPECT_EQ(streams.out, "to out");
  EXPECT_EQ(streams.err, "to err");
}

TEST(ChildProcess, InputIsFed) {
  // Mixed line ends and a missing final line feed must come back byte for byte, so no text
  // translation may happen on the way.
  EXPECT_EQ(capture(child({"echo"}), "one\ntwo\r\nthree").out, "one\ntwo\r\nthree");
}

TEST(AskLine, ReturnsTheCleanedAnswer) {
  const auto asked = capture(child({"ask", "Where? "}), "  \"C:\\My Game\"  \r\nnext line\n");
  EXPECT_EQ(asked.out, "Where? [C:\\My Game]");
  EXPECT_EQ(capture(child({"ask", "> "}), "").out, "> []");
  // Input that is not valid UTF-8 counts as an empty answer, just like the end of input above.
  EXPECT_EQ(capture(child({"ask", "> "}), "\xFF\xFE\n").out, "> []");
  EXPECT_EQ(capture(child({"ask", "> "}), "no line feed").out, "> [no line feed]");

  // White space, including non-ASCII kinds, is trimmed first and the surrounding quotes after it,
  // however many there are. Spaces inside the quotes therefore stay, as do quotes in the middle of
  // the text.
  const std::pair<const char*, const char*> cases[] = {
      {"  \"C:\\My Game\"  \n", "C:\\My Game"}, {"\"\"x\"\"", "x"}, {"\xE3\x80\x80word\xC2\xA0", "word"},
      {"a \"b\" c", "a \"b\" c"},              {"\r\n", ""},      {"\" spaced \"", " spaced "},
  };
  for (const auto& [line, answer] : cases) EXPECT_EQ(clean_answer(line), answer) << line;
}

}  // namespace
}  // namespace installer
