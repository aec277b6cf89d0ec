#include <gtest/gtest.h>

#include "launcher/start_game.h"
#include "launcher_test_support.h"

namespace launcher {
namespace {

using test::TempDirTest;

class StartGame : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    launch.root = dir;
    launch.exe = dir / "port" / "bin" / "game.exe";
    launch.cwd = dir / "port" / "run dir";
    fs::create_directories(launch.cwd);
  }
  fs::path game_log() const { return dir / "port" / "bin" / "stand-in-game.log"; }

  GameLaunch launch;
};

TEST_F(StartGame, TheGameGetsItsFolderArgumentsEnvironmentAndOutputFiles) {
  test::install_stand_in(*launch.exe);
  // A blank, a quote, a final backslash and an empty string are the arguments that get lost or
  // merged when a command line is joined without proper quoting.
  launch.args = {"plain", "with blank", "quote\"inside", "trailing\\", ""};
  // The later value of a repeated name wins, and only the first = ends a name, so TOVIN_TEST_B
  // holds b=c.
  launch.env = {{"TOVIN_TEST_A", "first"}, {"TOVIN_TEST_B", "b=c"}, {"TOVIN_TEST_A", "second"}};
  launch.stdout_file = "logs/out.txt";
  launch.stderr_file = "err.txt";
  fs::create_directories(launch.cwd / "logs");
  // The old text is longer than the new, so a file opened without being emptied would keep a tail
  // of it.
  test::TempDirTest::write("port/run dir/logs/out.txt", "an older and much longer file that gets replaced\n");
  test::set_env("TOVIN_TEST_INHERITED", "kept");

  ASSERT_TRUE(start_game(launch));
  ASSERT_TRUE(test::wait_for_file(game_log()));
  const auto log = test::log_lines(game_log());
  // One cwd line, five arguments and three variables make nine.
  ASSERT_GE(log.size(), 9u);
  EXPECT_TRUE(test::same_folder(log[0], "cwd=", launch.cwd)) << log[0];
  EXPECT_EQ(std::vector(log.begin() + 1, log.begin() + 6),
            (std::vector<std::string>{"arg=plain", "arg=with blank", "arg=quote\"inside", "arg=trailing\\", "arg="}));
  std::vector<std::string> env(log.begin() + 6, log.end());
  std::sort(env.begin(), env.end());
  EXPECT_EQ(env, (std::vector<std::string>{"env=TOVIN_TEST_A=second", "env=TOVIN_TEST_B=b=c",
                                           "env=TOVIN_TEST_INHERITED=kept"}));
  EXPECT_EQ(test::slurp(launch.cwd / "logs" / "out.txt"), "the game's output\n");
  EXPECT_EQ(test::slurp(launch.cwd / "err.txt"), "the game's errors\n");
}

TEST_F(StartGame, AnOutputFileThatCannotBeOpenedDiscardsTheOutput) {
  test::install_stand_in(*launch.exe);
  launch.stdout_file = "missing folder/out.txt";
  ASSERT_TRUE(start_game(launch));
  ASSERT_TRUE(test::wait_for_file(game_log()));
  EXPECT_FALSE(fs::exists(launch.cwd / "missing folder"));
}

TEST_F(StartGame, AMissingGameIsReported) {
  const std::string missing = path_text(*launch.exe) + " is missing.\n\nRun Tovin II Setup again to rebuild the game.";
  EXPECT_EQ(start_game(launch).error(), missing);
  // A folder at the program's path counts as missing too.
  fs::create_directories(*launch.exe);
  EXPECT_EQ(start_game(launch).error(), missing);
}

TEST_F(StartGame, AFileThatIsNoProgramCannotBeStarted) {
  // The file exists, so the check for a missing game passes and the system's own refusal is
  // reported with its error number.
  test::TempDirTest::write("port/bin/game.exe", "not a program");
  const auto started = start_game(launch);
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("Could not start " + path_text(*launch.exe) + ": ")) << started.error();
  EXPECT_NE(started.error().find("(os error "), std::string::npos) << started.error();
}

TEST_F(StartGame, TheProcessIsDescribedInFull) {
  test::TempDirTest::write("port/bin/game.exe", "");
  launch.args = {"a"};
  launch.stdout_file = "C:\\logs\\out.txt";
  const auto spec = game_process(launch);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->program, *launch.exe);
  EXPECT_EQ(spec->cwd, launch.cwd);
  EXPECT_EQ(spec->console, ConsoleSetup::no_window);
  EXPECT_EQ(spec->streams, StreamSetup::null_or_files);
  EXPECT_EQ(spec->stdout_file, fs::path("C:\\logs\\out.txt"));
  EXPECT_EQ(spec->stderr_file, std::nullopt);
}

}  // namespace
}  // namespace launcher
