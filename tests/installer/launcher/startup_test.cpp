/*
 * Checks how the command line and the launch description become a GameLaunch. parse_launcher_args
 * sorts the words into modes and folders; prepare_startup then takes the root from the program's
 * own path and fills in the rest, from installer/launch.txt in normal mode or from the command
 * line in settings-only mode. The program's path and the lookup of the current folder are passed
 * in as results, so a test can make either one fail.
 */
#include <gtest/gtest.h>

#include "launcher/startup.h"
#include "launcher_test_support.h"

namespace launcher {
namespace {

using test::TempDirTest;

TEST(LauncherArgs, ModesAndFolders) {
  struct Case {
    std::vector<std::string> args;
    bool settings_only;
    bool play;
    std::optional<std::string> cwd;
    std::optional<std::string> exe;
  };
  const Case cases[] = {
      {{"Tovin II.exe"}, false, false, std::nullopt, std::nullopt},
      {{"x.exe", "--play"}, false, true, std::nullopt, std::nullopt},
      {{"x.exe", "-play"}, false, true, std::nullopt, std::nullopt},
      {{"x.exe", "--PLAY", "--settings"}, false, false, std::nullopt, std::nullopt},
      {{"x.exe", "--settings-only", "--cwd", "D:\\Game\\", "--exe", "D:\\Game\\x.exe"}, true, false, "D:\\Game",
       "D:\\Game\\x.exe"},
      {{"x.exe", "--cwd", "a/b//\\", "--cwd", "second", "--settings-only", "--play"}, true, true, "a/b", std::nullopt},
      {{"x.exe", "--settings-only", "--cwd", "\\/\\"}, true, false, "", std::nullopt},
      {{"x.exe", "--settings-only", "--exe"}, true, false, std::nullopt, std::nullopt},
      {{"--cwd", "own-name-counts"}, false, false, "own-name-counts", std::nullopt},
  };
  for (const Case& c : cases) {
    const LauncherArgs parsed = parse_launcher_args(c.args);
    EXPECT_EQ(parsed.settings_only, c.settings_only) << c.args.back();
    EXPECT_EQ(parsed.play, c.play) << c.args.back();
    EXPECT_EQ(parsed.cwd, c.cwd) << c.args.back();
    EXPECT_EQ(parsed.exe, c.exe) << c.args.back();
  }
}

class Startup : public TempDirTest {
 protected:
  Result<launcher::Startup> start(const std::vector<std::string>& args) {
    return prepare_startup(args, Result<fs::path>(dir / "Tovin II.exe"), current, true);
  }
  // The folder is worked out at the call and not when the member is made, so it follows the dir of
  // the running test.
  std::function<Result<fs::path>()> current = [this] { return Result<fs::path>(dir / "here"); };
};

TEST_F(Startup, NormalModeReadsTheLaunchDescriptionBesideTheProgram) {
  // Both paths are relative here and come back joined to the program's folder.
  write("installer/launch.txt", "exe=port/game.exe\ncwd=port\nargv=-x\n");
  const auto startup = start({"Tovin II.exe"});
  ASSERT_TRUE(startup) << startup.error();
  EXPECT_EQ(startup->launch.root, dir);
  EXPECT_EQ(startup->launch.exe, dir / "port" / "game.exe");
  EXPECT_EQ(startup->launch.cwd, dir / "port");
  EXPECT_EQ(startup->launch.args, std::vector<std::string>{"-x"});
  EXPECT_FALSE(startup->play_now);
  EXPECT_TRUE(start({"Tovin II.exe", "-play"})->play_now);
}

TEST_F(Startup, AMissingOrBrokenDescriptionMeansNotBuilt) {
  EXPECT_EQ(start({"x"}).error(), kNotBuiltMessage);
  // A lone E9 byte is not valid UTF-8, which makes the whole description unusable.
  write("installer/launch.txt", "exe=caf\xE9.exe\n");
  EXPECT_EQ(start({"x"}).error(), kNotBuiltMessage);
  fs::remove(dir / "installer" / "launch.txt");
  // A folder by the file's name exists but cannot be read as a file, and ends in the same message.
  fs::create_directories(dir / "installer" / "launch.txt");
  EXPECT_EQ(start({"x"}).error(), kNotBuiltMessage);
}

TEST_F(Startup, TheProgramsOwnPathDecidesTheRoot) {
  const auto failed = prepare_startup({"x"}, std::unexpected(std::string("Access is denied. (os error 5)")),
                                      current, true);
  EXPECT_EQ(failed.error(), "Access is denied. (os error 5)");
  // An empty path has no parent to serve as the root.
  EXPECT_EQ(prepare_startup({"x"}, Result<fs::path>(fs::path()), current, true).error(), "no folder");
}

TEST_F(Startup, SettingsOnlyTakesTheFoldersFromTheCommandLine) {
  // The file is there on purpose: if it were read, the exe below could not come from the command
  // line alone.
  write("installer/launch.txt", "not read in this mode: exe=never.exe\n");
  const auto given = start({"x", "--settings-only", "--cwd", "D:\\Game\\", "--exe", "D:\\Game\\x.exe", "--play"});
  ASSERT_TRUE(given);
  EXPECT_TRUE(given->launch.settings_only);
  // The --play given above has no effect in this mode.
  EXPECT_FALSE(given->play_now);
  EXPECT_EQ(given->launch.cwd, fs::path("D:\\Game"));
  EXPECT_EQ(given->launch.exe, fs::path("D:\\Game\\x.exe"));
  EXPECT_EQ(given->launch.root, dir);
  EXPECT_TRUE(given->launch.args.empty());

  const auto defaults = start({"x", "--settings-only"});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->launch.cwd, dir / "here");
  EXPECT_EQ(defaults->launch.exe, std::nullopt);

  // With the program's own path unknown, the root falls back to the --cwd folder, already without
  // its trailing slash.
  const auto no_own_path = prepare_startup({"x", "--settings-only", "--cwd", "D:/G/"},
                                           std::unexpected(std::string("gone")), current, true);
  ASSERT_TRUE(no_own_path);
  EXPECT_EQ(no_own_path->launch.root, fs::path("D:/G"));

  // Without --cwd the current folder is needed, so its error ends the startup.
  const auto no_folder = prepare_startup(
      {"x", "--settings-only"}, Result<fs::path>(dir / "x.exe"),
      [] { return Result<fs::path>(std::unexpected(std::string("The directory name is invalid. (os error 267)"))); },
      true);
  EXPECT_EQ(no_folder.error(), "The directory name is invalid. (os error 267)");
}

}  // namespace
}  // namespace launcher
