#include <gtest/gtest.h>

#include "launcher/update_check.h"
#include "launcher_test_support.h"

namespace launcher {
namespace {

using test::slurp;
using test::TempDirTest;

const std::string kCommit = "0123456789abcdef0123456789abcdef01234567";

TEST(UpdateCheckLine, TheFirstCheckLineDecides) {
  struct Case {
    std::string text;
    bool available;
    uint64_t files;
    uint64_t bytes;
  };
  // Any run of blanks or tabs separates the words, and words after the fifth are ignored. Only the
  // exact word available counts as an update. A number that cannot be read becomes 0 without
  // spoiling the line: many, -1, 1e3 and a bare + all do, and so does 18446744073709551616, one
  // more than 64 bits can hold, while 18446744073709551615 still fits.
  const Case cases[] = {
      {"Tovin II PC port: update\nUPDATE-CHECK available " + kCommit + " 12 3456789\n", true, 12, 3456789},
      {"UPDATE-CHECK current " + kCommit + " 0 0\n", false, 0, 0},
      {"UPDATE-CHECK available " + kCommit + " many 10\r\n", true, 0, 10},
      {"UPDATE-CHECK available " + kCommit + " +3 18446744073709551615 extra tokens\n", true, 3,
       18446744073709551615u},
      {"UPDATE-CHECK available " + kCommit + " 18446744073709551616 + \n", true, 0, 0},
      {"UPDATE-CHECK  available\t" + kCommit + "   4  5", true, 4, 5},
      {"UPDATE-CHECK Available " + kCommit + " 1 1\n", false, 1, 1},
      {"UPDATE-CHECK available " + kCommit + " -1 1e3\n", true, 0, 0},
  };
  for (const Case& c : cases) {
    const auto result = parse_update_check_output(c.text);
    ASSERT_TRUE(result) << c.text;
    EXPECT_EQ(result->available, c.available) << c.text;
    EXPECT_EQ(result->commit, kCommit) << c.text;
    EXPECT_EQ(result->files, c.files) << c.text;
    EXPECT_EQ(result->bytes, c.bytes) << c.text;
  }
}

TEST(UpdateCheckLine, WithoutALineTheReasonIsFound) {
  // A check line needs five words and must start at the first column. The first one decides even
  // when it is too short, so the complete second line in the second case is not used. Failing
  // that, a complaint about an unknown argument means an installer that is too old, and it wins
  // over an ERROR line. Otherwise the first ERROR line gives the reason, indented or not, with its
  // blanks trimmed; an empty reason stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"UPDATE-CHECK available " + kCommit + " 12\n", "could not check for updates"},
      {"UPDATE-CHECK available 1 2\nUPDATE-CHECK available " + kCommit + " 1 2\n", "could not check for updates"},
      {" UPDATE-CHECK available " + kCommit + " 1 2\n", "could not check for updates"},
      {"UPDATE-CHECKavailable x 1 2\n", "could not check for updates"},
      {"", "could not check for updates"},
      {"error: unknown argument 'update'\n", std::string(kTooOldMessage)},
      {"Folder: C:\\P\n  ERROR:  GitHub said 403  \nERROR: second\n", "GitHub said 403"},
      {"UPDATE-CHECK x\nerror: unknown argument --check\nERROR: not this\n", std::string(kTooOldMessage)},
      {"ERROR:\n", ""},
  };
  for (const auto& [text, reason] : cases) {
    const auto result = parse_update_check_output(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), reason) << text;
  }
}

TEST(UpdateCheck, ThePromptNamesTheFilesAndTheirSize) {
  // Sizes are in units of 1048576 bytes: 3456789 / 1048576 is 3.297, shown as 3.3.
  EXPECT_EQ(update_prompt_text(12, 3456789),
            "A new version of Tovin II Arvast is on GitHub (12 changed file(s), 3.3 MB).\n\nUpdate now? The launcher "
            "closes and the update runs in a console window: it downloads only what changed and rebuilds what that "
            "needs (a few minutes, longer if the game code has to be regenerated). Start Tovin II again when it says "
            "it is done.");
}

TEST(UpdateCheck, ThePendingUpdateIsShared) {
  store_pending_update(12, 3456789);
  EXPECT_EQ(pending_update(), (std::pair<uint64_t, uint64_t>{12, 3456789}));
  // A store replaces both numbers, and a count of zero is handed back like any other.
  store_pending_update(0, 1);
  EXPECT_EQ(pending_update(), (std::pair<uint64_t, uint64_t>{0, 1}));
}

class UpdateCheckRun : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    root = dir / "Tovin II port";
    launch.root = root;
    launch.cwd = root;
  }
  // Variables left set would change the outcome of later tests in the same process.
  void TearDown() override {
    test::unset_env("TOVIN2_NO_UPDATE_CHECK");
    test::unset_env("STAND_IN_CHECK_OUT");
    test::unset_env("STAND_IN_CHECK_ERR");
    TempDirTest::TearDown();
  }
  fs::path installer() const { return root / "installer" / "tovin2-installer.exe"; }

  fs::path root;
  GameLaunch launch;
};

TEST_F(UpdateCheckRun, EnabledOnlyForAnInstalledCheckout) {
  EXPECT_FALSE(update_check_enabled(launch));
  test::install_stand_in(installer());
  EXPECT_FALSE(update_check_enabled(launch));  // no install state
  // The state file only has to exist; an empty one is enough.
  write("Tovin II port/.installer/state", "");
  EXPECT_TRUE(update_check_enabled(launch));

  // Only a 1, with blanks around it trimmed, turns the check off. Other words, even true and 11,
  // leave it on.
  const std::pair<const char*, bool> values[] = {{"1", false}, {" 1 ", false}, {"\t1\n", false}, {"0", true},
                                                 {"true", true}, {"yes", true},  {"11", true}};
  for (const auto& [value, enabled] : values) {
    test::set_env("TOVIN2_NO_UPDATE_CHECK", value);
    EXPECT_EQ(update_check_enabled(launch), enabled) << value;
  }
  // The variable has to go first, or the result below would not show that settings_only turns the
  // check off by itself.
  test::unset_env("TOVIN2_NO_UPDATE_CHECK");
  launch.settings_only = true;
  EXPECT_FALSE(update_check_enabled(launch));
}

TEST_F(UpdateCheckRun, RunsTheInstallersCheckInTheRoot) {
  test::install_stand_in(installer());
  test::set_env("STAND_IN_CHECK_OUT", "Checking\n");
  // The check line comes through one variable and the ERROR line further down through the other,
  // so the parser has to get the text of both.
  test::set_env("STAND_IN_CHECK_ERR", ("UPDATE-CHECK available " + kCommit + " 7 2048\n").c_str());
  const auto result = run_update_check(root);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->available);
  EXPECT_EQ(result->files, 7u);
  EXPECT_EQ(result->bytes, 2048u);
  const auto log = test::log_lines(root / "installer" / "stand-in-installer.log");
  // One cwd line and four arguments.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_TRUE(test::same_folder(log[0], "cwd=", root)) << log[0];
  EXPECT_EQ(std::vector(log.begin() + 1, log.end()),
            (std::vector<std::string>{"arg=update", "arg=--check", "arg=--root", "arg=" + path_text(root)}));

  test::set_env("STAND_IN_CHECK_OUT", "ERROR: no network\n");
  test::set_env("STAND_IN_CHECK_ERR", "");
  EXPECT_EQ(run_update_check(root).error(), "no network");
}

TEST_F(UpdateCheckRun, AMissingInstallerCannotBeStarted) {
  // Nothing was placed at the installer's path, so the start itself fails and the message names
  // that path.
  const auto result = run_update_check(root);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("could not start " + path_text(installer()) + ": ")) << result.error();
}

TEST_F(UpdateCheckRun, TheUpdateRunsTheScriptThroughTheSystemsCommandProcessor) {
  const fs::path system = fs::path("C:\\Windows\\System32");
  // With no script in the root, the installer is run directly, in a console of its own.
  const ProcessSpec without_script = update_process(root, system);
  EXPECT_EQ(without_script.program, installer());
  ASSERT_EQ(without_script.args.size(), 1u);
  EXPECT_EQ(without_script.args[0].text, "update");
  EXPECT_EQ(without_script.cwd, root);
  EXPECT_EQ(without_script.console, ConsoleSetup::new_console);
  EXPECT_EQ(without_script.streams, StreamSetup::inherit);

  const fs::path script = root / "Update Tovin II.cmd";
  write("Tovin II port/Update Tovin II.cmd", "@echo off\r\n");
  const ProcessSpec with_script = update_process(root, system);
  EXPECT_EQ(with_script.program, system / "cmd.exe");
  ASSERT_EQ(with_script.args.size(), 2u);
  EXPECT_EQ(with_script.args[0].text, "/c");
  // Usual argument quoting would put backslashes before the inner quotes, which cmd.exe does not
  // understand, so this text must reach the command line unchanged.
  EXPECT_TRUE(with_script.args[1].verbatim);
  // After /c the command processor strips the outer pair of quotes. The inner pair remains and
  // holds the path together across the blanks in the script's name.
  EXPECT_EQ(with_script.args[1].text, "\"\"" + path_text(script) + "\"\"");
  EXPECT_EQ(with_script.cwd, root);
  EXPECT_EQ(with_script.console, ConsoleSetup::new_console);

  // The command processor would expand %...% inside the path.
  const fs::path odd_root = dir / "100%25";
  write("100%25/Update Tovin II.cmd", "@echo off\r\n");
  // The script exists here, yet a single % in its path is enough to fall back to the installer.
  const ProcessSpec refused = update_process(odd_root, system);
  EXPECT_EQ(refused.program, odd_root / "installer" / "tovin2-installer.exe");
  EXPECT_EQ(refused.args[0].text, "update");

  // A folder by the script's name is no script.
  fs::remove(script);
  fs::create_directories(script);
  EXPECT_EQ(update_process(root, system).program, installer());
}

}  // namespace
}  // namespace launcher
