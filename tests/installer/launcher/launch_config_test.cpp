/*
 * Checks the way from the text of a launch file to the program to start. read_launch_config turns
 * the lines into a LaunchConfig, with resolve_launch_path placing path values below the root, and
 * choose_build then picks one of the two builds or returns an error text. Paths are compared as
 * values here, so the relative root needs no folder on disk.
 */
#include <gtest/gtest.h>

#include "launcher/launch_config.h"
#include "launcher/startup.h"

namespace launcher {
namespace {

const fs::path kRoot = fs::path("checkout") / "root";

TEST(LaunchPath, RelativeValuesGoBelowTheBaseAbsoluteOnesStay) {
  struct Case {
    const char* value;
    fs::path expected;
  };
  // Empty pieces vanish, but "." and ".." stay as components because nothing is normalised. Drive
  // and share forms count as absolute on each platform, so the expectation is their text
  // unchanged.
  const Case cases[] = {
      {"a/b/game.exe", kRoot / "a" / "b" / "game.exe"},
      {"a//b/", kRoot / "a" / "b"},
      {"", kRoot},
      {"./x/../y", kRoot / "." / "x" / ".." / "y"},
      {"C:\\Games\\x.exe", fs::path("C:\\Games\\x.exe")},
      {"d:/Games/x.exe", fs::path("d:/Games/x.exe")},
      {"\\\\server\\share\\x.exe", fs::path("\\\\server\\share\\x.exe")},
      {"\\\\?\\C:\\x.exe", fs::path("\\\\?\\C:\\x.exe")},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_launch_path(kRoot, c.value), c.expected) << c.value;
  // A piece that would be a root or a drive of its own stays one component
  // below the base.
  const std::string separator = fs::path::preferred_separator == '/' ? "/" : "\\";
  // The expected text is joined by hand because on Windows the / operator of fs::path drops the
  // left side when the right one has a root or another drive.
  EXPECT_EQ(path_text(resolve_launch_path(kRoot, "x/C:")), path_text(kRoot / "x") + separator + "C:");
  EXPECT_EQ(path_text(resolve_launch_path(kRoot, "x/\\y")), path_text(kRoot / "x") + separator + "\\y");
  // A drive without a separator is relative to that drive's current folder, and a lone leading
  // slash names no drive, so neither form is absolute.
  EXPECT_FALSE(is_absolute_windows_path("C:relative"));
  EXPECT_FALSE(is_absolute_windows_path("/rooted"));
}

TEST(LaunchPath, TheParentFolder) {
  const fs::path top = fs::current_path().root_path();
  // Trailing separators must not count as a level: parent_path alone would turn "a/b/" into "a/b".
  // An empty parent (a bare file name) differs from no parent at all (a root or an empty path).
  const std::pair<fs::path, std::optional<fs::path>> cases[] = {
      {top / "a" / "b", top / "a"},
      {text_path(path_text(top / "a" / "b") + "/"), top / "a"},
      {text_path(path_text(top / "a") + "//"), top},
      {top, std::nullopt},
      {fs::path("game.exe"), fs::path()},
      {fs::path(), std::nullopt},
  };
  for (const auto& [path, parent] : cases) EXPECT_EQ(parent_folder(path), parent) << path;
}

TEST(LaunchConfig, ReadsEveryKeyInFileOrder) {
  // The two argument keys fill one list in file order: arg values become paths below the root,
  // argv values stay as written. Key names must match exactly from the first column, so the
  // indented, spaced and upper-case exe lines near the end change nothing.
  const LaunchConfig config = read_launch_config(kRoot,
                                                 "# Written by tovin2-installer\n"
                                                 "arg=data\r\n"
                                                 "argv=-fast\n"
                                                 "arg=x/y\n"
                                                 "argv= keeps its blank  \n"
                                                 "env=NAME\n"
                                                 "env=A=b=c\n"
                                                 "stdout=logs/out.txt\n"
                                                 "stderr=logs/err.txt\n"
                                                 "exe=old/game.exe\n"
                                                 "exe=port/out/game.exe\n"
                                                 "cwd=port\n"
                                                 "exe_compat=compat/game.exe\n"
                                                 "cwd_compat=\n"
                                                 "  exe=indented.exe\n"
                                                 "exe = spaced.exe\n"
                                                 "EXE=upper.exe\n"
                                                 "no equals sign\n"
                                                 "other=ignored\n");
  // Of two exe lines the later one wins.
  EXPECT_EQ(config.exe, kRoot / "port" / "out" / "game.exe");
  EXPECT_EQ(config.cwd, kRoot / "port");
  EXPECT_EQ(config.exe_compat, kRoot / "compat" / "game.exe");
  // An empty value still counts as given and resolves to the root itself.
  EXPECT_EQ(config.cwd_compat, kRoot);
  // The trailing blanks of the last argv value are cut, while its leading blank survives.
  const std::vector<std::string> args = {path_text(kRoot / "data"), "-fast", path_text(kRoot / "x" / "y"),
                                         " keeps its blank"};
  EXPECT_EQ(config.args, args);
  // A variable is split at its first equals sign, giving the value "b=c"; "env=NAME" has no second
  // sign and is dropped.
  EXPECT_EQ(config.env, (EnvList{{"A", "b=c"}}));
  // Unlike exe and cwd, the output files keep their text and are not resolved here.
  EXPECT_EQ(config.stdout_file, "logs/out.txt");
  EXPECT_EQ(config.stderr_file, "logs/err.txt");
}

TEST(LaunchConfig, ChoiceOfTheBuild) {
  LaunchConfig both;
  both.exe = kRoot / "fast.exe";
  both.cwd = kRoot / "fast";
  both.exe_compat = kRoot / "compat.exe";
  LaunchConfig fast_only;
  fast_only.exe = kRoot / "fast.exe";
  LaunchConfig compat_only;
  compat_only.exe_compat = kRoot / "compat.exe";
  compat_only.cwd_compat = kRoot / "compat";

  struct Case {
    const char* what;
    const LaunchConfig* config;
    bool fast_processor;
    std::optional<fs::path> exe;
    fs::path cwd;
    std::string error;
  };
  const LaunchConfig nothing;
  // A fast processor takes exe and falls back to exe_compat; an older one may take exe_compat
  // alone. Each build goes with its own cwd, so the compat build of both starts in the root
  // instead of borrowing "fast".
  const Case cases[] = {
      {"fast processor, both builds", &both, true, kRoot / "fast.exe", kRoot / "fast", ""},
      {"older processor, compat without cwd starts in the root", &both, false, kRoot / "compat.exe", kRoot, ""},
      {"fast processor, only compat", &compat_only, true, kRoot / "compat.exe", kRoot / "compat", ""},
      {"older processor, only the fast build", &fast_only, false, std::nullopt, {},
       std::string(kOnlyFastBuildMessage)},
      {"fast processor, fast build without cwd", &fast_only, true, kRoot / "fast.exe", kRoot, ""},
      {"no executable", &nothing, true, std::nullopt, {}, std::string(kNoExecutableMessage)},
  };
  for (const Case& c : cases) {
    const auto launch = choose_build(kRoot, *c.config, c.fast_processor);
    // An empty error text marks a case that must succeed. Failed cases leave the loop early
    // because there is no launch to look into.
    if (!c.error.empty()) {
      ASSERT_FALSE(launch) << c.what;
      EXPECT_EQ(launch.error(), c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(launch) << c.what;
    EXPECT_EQ(launch->exe, c.exe) << c.what;
    EXPECT_EQ(launch->cwd, c.cwd) << c.what;
    EXPECT_EQ(launch->root, kRoot) << c.what;
    EXPECT_FALSE(launch->settings_only);
  }
}

TEST(LaunchConfig, CommentsAndBlankLinesNameNoGame) {
  const auto launch = choose_build(kRoot, read_launch_config(kRoot, "# only\n\n   \n#exe=x.exe\n"), true);
  ASSERT_FALSE(launch);
  // Spelled out rather than taken from kNoExecutableMessage, so that a change of the wording shows
  // up here.
  EXPECT_EQ(launch.error(), "launch.txt names no game executable");
}

}  // namespace
}  // namespace launcher
