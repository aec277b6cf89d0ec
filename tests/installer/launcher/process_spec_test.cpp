/*
 * Checks the two things prepared for a child process: the Windows command line, quoted so that the
 * child splits it back into the same arguments, and the environment merged from inherited
 * variables and settings.
 */
#include <gtest/gtest.h>

#include "launcher/process_spec.h"

namespace launcher {
namespace {

TEST(WindowsCommandLine, EachArgumentSurvivesTheChildsParser) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"tab\there", "\"tab\there\""},
  };
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(quote_windows_arg(arg), quoted) << arg;
  // An argument flagged true is passed through raw.
  EXPECT_EQ(windows_command_line("C:\\P\\game.exe", {{"-x"}, {"a b"}, {"\"\"raw\"\"", true}}),
            "\"C:\\P\\game.exe\" -x \"a b\" \"\"raw\"\"");
}

TEST(Environment, SettingsGoOverTheInheritedVariables) {
  const std::vector<std::string> inherited = {"=C:=C:\\", "Path=C:\\bin", "HOME=/root", "keep=1"};
  const EnvList settings = {{"PATH", "D:\\bin"}, {"NEW", "1"}, {"new", "2"}, {"home", "x"}};
  // Ignoring case, PATH ousts Path, and NEW and new merge into the first spelling with the last
  // value.
  EXPECT_EQ(merge_environment(inherited, settings, true),
            (std::vector<std::string>{"=C:=C:\\", "keep=1", "PATH=D:\\bin", "NEW=2", "home=x"}));
  EXPECT_EQ(merge_environment(inherited, settings, false),
            (std::vector<std::string>{"=C:=C:\\", "Path=C:\\bin", "HOME=/root", "keep=1", "PATH=D:\\bin", "NEW=1",
                                      "new=2", "home=x"}));
}

}  // namespace
}  // namespace launcher
