// installer/launch.txt, the game script and the update script, byte for
// byte, and the values that none of them may carry.
#include <gtest/gtest.h>

#include <functional>

#include "game_test_support.h"
#include "test_support.h"
#include "toolchain/launch_values.h"
#include "toolchain/launcher_files.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {
namespace {

using test::slurp;

// Lines of launch.txt end in "\n" alone, while both scripts use "\r\n"; the expected texts below
// keep that difference because they are compared byte for byte.
constexpr std::string_view kHeader =
    "# Written by tovin2-installer; read by the launcher (Tovin II.exe). Paths are relative to this checkout.\n";
// The setlocal keeps the variables that the script sets from staying behind in a command window
// that started it.
constexpr std::string_view kScriptHead =
    "@echo off\r\nrem Created by tovin2-installer. Re-run the installer to regenerate.\r\nsetlocal\r\n";
// "if errorlevel 1" holds for an exit code of 1 or higher, so a clean exit closes the window at
// once, while an error leaves it open at the pause.
constexpr std::string_view kScriptTail =
    "if errorlevel 1 (\r\n  echo The game exited with an error. Its logs are in the logs folder next to it.\r\n"
    "  pause\r\n)\r\n";

// The lengths guard the expected texts themselves: an edit to one of these literals shows up here
// and not only as a long mismatch in the tests below. In the update script, %~dp0 is the folder of
// the script itself, so the relative installer path works from whatever folder it is started in.
TEST(LauncherTexts, TheFixedPartsHaveTheirLengths) {
  EXPECT_EQ(kHeader.size(), 105u);
  EXPECT_EQ(kScriptHead.size(), 91u);
  EXPECT_EQ(kScriptTail.size(), 114u);
  EXPECT_EQ(kUpdateScript.size(), 178u);
  EXPECT_EQ(kUpdateScript,
            "@echo off\r\nrem Created by tovin2-installer: downloads what changed on GitHub and rebuilds what that "
            "needs.\r\ncd /d \"%~dp0\"\r\n\"installer\\tovin2-installer.exe\" update\r\necho.\r\npause\r\n");
}

// Gives each test a checkout in the subfolder P of its temporary folder, so that a sibling such as
// dir / "elsewhere" lies outside the checkout. Paths handed to write() start at the temporary
// folder, which is why they begin with "P/". Tests change the context's manifest first and then
// call write_files.
class LauncherFiles : public test::TempDirTest {
 protected:
  // The base class goes first, since root is built from its dir.
  void SetUp() override {
    TempDirTest::SetUp();
    root = dir / "P";
    fs::create_directories(root / "installer");
    context.root = root;
    context.installer = root / "installer";
    context.manifest.game.title = "Tovin II";
    context.manifest.launch.name = "Play Tovin II";
    context.manifest.launch.cwd = "{port}";
  }

  // Makes the record of a finished build without creating game.exe or the port folder. Each record
  // carries its own placeholder values, so {flavor} gives "install" for the fast build and
  // "install-compat" for the compatible one. The values are also what tells the tests which record
  // an expanded line came from.
  BuiltGame built(BuildVariant variant) const {
    PlaceholderContext values;
    values.set_path("root", root);
    values.set_path("port", root / "port");
    values.set_str("flavor", variant_flavor(variant));
    return {variant, root / "port" / "out" / std::string(variant_flavor(variant)) / "game.exe", values};
  }

  // The messages printed on the way are captured, and the result leaves the lambda through the
  // reference to written. The avx2 flag stands for the processor's support, so both choices can be
  // tested on one machine.
  Result<fs::path> write_files(const std::vector<BuiltGame>& games, bool avx2 = true) const {
    Result<fs::path> written;
    test::printed([&] { written = write_launcher_files(context, games, avx2); });
    return written;
  }
  std::string launch_txt() const { return slurp(root / "installer" / "launch.txt"); }
  std::string script() const { return slurp(root / "Play Tovin II.cmd"); }
  std::string exe_text(BuildVariant variant) const { return path_text(built(variant).exe); }

  fs::path root;
  InstallerContext context;
};

TEST_F(LauncherFiles, OneFastBuild) {
  const auto written = write_files({built(BuildVariant::Avx2)});
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(*written, root / "Play Tovin II.cmd");
  // Both paths are shortened to the checkout although neither game.exe nor the port folder exists
  // here; only arguments depend on existence, as the next test shows.
  EXPECT_EQ(launch_txt(), std::string(kHeader) + "exe=port/out/install/game.exe\ncwd=port\n");
  // The script holds full paths where launch.txt holds relative ones.
  EXPECT_EQ(script(), std::string(kScriptHead) + "cd /d \"" + path_text(root / "port") + "\"\r\n\"" +
                          exe_text(BuildVariant::Avx2) + "\"\r\n" + std::string(kScriptTail));
  // Without [update] repo no update script.
  EXPECT_FALSE(fs::exists(root / "Update Tovin II.cmd"));
}

TEST_F(LauncherFiles, BothBuildsTheLaunchersLinesAndTheScriptsChoice) {
  // The four arguments cover the forms a launch.txt argument can take here: plain text is written
  // as argv, an existing path in the checkout as a relative arg, a path that does not exist as
  // argv in full, and the root itself as an arg with empty text.
  context.manifest.launch.args = {"--fullscreen", "{port}/data.pak", "{port}/absent.pak", "{root}"};
  context.manifest.launch.env = {{"GAME_MODE", "{flavor}"}, {"SHADER_CACHE", "{port}/cache 100%"}};
  context.manifest.launch.stdout_file = "{port}/logs/out.txt";
  // An empty file name means no redirection: neither a stderr line in launch.txt nor a second
  // redirect in the script is expected.
  context.manifest.launch.stderr_file = "";
  context.manifest.launch.cwd = "{root}";
  context.manifest.update.repo = "owner/tovin2";
  // Only data.pak is created, which makes it the arg line while absent.pak stays an argv line.
  write("P/port/data.pak", "");
  const std::string port = path_text(root / "port");
  const std::vector<BuiltGame> both = {built(BuildVariant::Avx2), built(BuildVariant::Compat)};

  ASSERT_TRUE(write_files(both, false).has_value());
  // The arguments, output and environment come from the first build; an
  // existing absolute path becomes a path below the checkout.
  EXPECT_EQ(launch_txt(), std::string(kHeader) +
                              "argv=--fullscreen\n"
                              "arg=port/data.pak\n"
                              "argv=" + port + "/absent.pak\n"
                              "arg=\n"
                              "stdout=" + port + "/logs/out.txt\n"
                              "env=GAME_MODE=install\n"
                              "env=SHADER_CACHE=" + port + "/cache 100%\n"
                              "exe=port/out/install/game.exe\ncwd=\n"
                              "exe_compat=port/out/install-compat/game.exe\ncwd_compat=\n");
  // Without AVX2 here the script starts the compatible build, with its
  // values; "%" doubled for cmd.
  EXPECT_EQ(script(), std::string(kScriptHead) + "cd /d \"" + path_text(root) + "\"\r\n" +
                          "set \"GAME_MODE=install-compat\"\r\n" + "set \"SHADER_CACHE=" + port + "/cache 100%%\"\r\n" +
                          "\"" + exe_text(BuildVariant::Compat) + "\" \"--fullscreen\" \"" + port + "/data.pak\" \"" +
                          port + "/absent.pak\" \"" + path_text(root) + "\" > \"" + port + "/logs/out.txt\"\r\n" +
                          std::string(kScriptTail));
  EXPECT_EQ(slurp(root / "Update Tovin II.cmd"), kUpdateScript);

  // With AVX2 the fast one; a build list in the other order keeps the
  // first record's values for launch.txt.
  ASSERT_TRUE(write_files({both[1], both[0]}, true).has_value());
  // The fast build is second in the list now, yet the script still picks it by variant and uses
  // its own {flavor}, not that of the first record.
  EXPECT_NE(script().find("set \"GAME_MODE=install\"\r\n"), std::string::npos);
  EXPECT_NE(script().find("\r\n\"" + exe_text(BuildVariant::Avx2) + "\" "), std::string::npos);
  EXPECT_NE(launch_txt().find("env=GAME_MODE=install-compat\n"), std::string::npos);
  // The exe lines follow the order of the list, so the compatible build comes first this time.
  EXPECT_NE(launch_txt().find("exe_compat=port/out/install-compat/game.exe\ncwd_compat=\nexe=port/out/install/game.exe\n"),
            std::string::npos);
}

TEST_F(LauncherFiles, APathOutsideTheCheckoutStaysAbsolute) {
  // The folder is a sibling of P, so no relative text below the checkout can name it.
  context.manifest.launch.cwd = path_text(dir / "elsewhere");
  fs::create_directories(dir / "elsewhere");
  ASSERT_TRUE(write_files({built(BuildVariant::Avx2)}).has_value());
  EXPECT_EQ(launch_txt(), std::string(kHeader) + "exe=port/out/install/game.exe\ncwd=" +
                              path_text(dir / "elsewhere") + "\n");
  // The checkout itself becomes empty text, which is what an empty "cwd=" line stands for.
  EXPECT_EQ(launch_path_text(root, root), "");
  EXPECT_EQ(launch_path_text(root, root / "a" / "b.exe"), "a/b.exe");
  // Only the test for "inside" uses the full paths: outside, an absolute
  // path keeps the text it was given, a relative one becomes full.
  fs::create_directories(root / "a");
  // P/a/../a resolves to P/a, so it counts as inside and comes out in its short form.
  EXPECT_EQ(launch_path_text(root, dir / "P" / "a" / ".." / "a"), "a");
  const fs::path roundabout = dir / "P" / ".." / "elsewhere";
  // This path starts with the checkout's own text but leaves it through "..", so comparing the
  // text alone would wrongly call it inside. The result keeps the ".." as given.
  EXPECT_EQ(launch_path_text(root, roundabout), path_text(roundabout));
  EXPECT_EQ(launch_path_text(root, dir / "P" / ".." / "absent"), path_text(dir / "P" / ".." / "absent"));
  const fs::path cwd = fs::current_path();
  // The current folder belongs to the whole process, so it is put back straight after the one call
  // that needs it, before the check and before the temporary folder is cleaned up.
  fs::current_path(dir);
  const std::string relative = launch_path_text(root, text_path("elsewhere"));
  fs::current_path(cwd);
  EXPECT_EQ(relative, path_text(full_path(dir / "elsewhere")));
}

TEST_F(LauncherFiles, NothingBuiltAndAnUpdateScriptLeftAlone) {
  write("P/Update Tovin II.cmd", "the player's own");
  // With no repository named, a script of that name already in the checkout is not overwritten.
  EXPECT_EQ(write_files({}).error(), "nothing was built");
  EXPECT_EQ(slurp(root / "Update Tovin II.cmd"), "the player's own");
  EXPECT_FALSE(fs::exists(root / "installer" / "launch.txt"));
  // The update script is written even then, when a repository is named.
  context.manifest.update.repo = "owner/name";
  // The call still fails, but the update script is written before the empty list is noticed, so
  // the player's text is replaced this time.
  EXPECT_EQ(write_files({}).error(), "nothing was built");
  EXPECT_EQ(slurp(root / "Update Tovin II.cmd"), kUpdateScript);
}

TEST_F(LauncherFiles, AnExpansionErrorNamesItsText) {
  context.manifest.launch.env = {{"X", "{missing}"}};
  // The message gives the placeholder first and then the whole text it stood in; here the two are
  // the same.
  EXPECT_EQ(write_files({built(BuildVariant::Avx2)}).error(), "unknown placeholder {missing} in \"{missing}\"");
}

// A value that would break its line, end its quotes or split a variable's
// name is refused, and the file it was meant for keeps what it held.
TEST_F(LauncherFiles, ValuesThatCannotBeWritten) {
  // The error is compared as a whole, so it also fixes which file is named. The flag says whether
  // launch.txt was already replaced when the call failed.
  struct Case {
    const char* what;
    std::function<void(InstallerContext&)> change;
    std::string error;
    bool launch_txt_written;
  };
  // The cases fall into two groups because launch.txt is written before the script. Line breaks
  // and bad variable names are refused for launch.txt, so both files keep their old text. A double
  // quote is harmless in launch.txt and is refused only for the script, so by then launch.txt is
  // new and only the script keeps its old text.
  const Case cases[] = {
      {"a line break in an argument", [](InstallerContext& c) { c.manifest.launch.args = {"a\nfake=1"}; },
       "cannot write launch.txt: [launch] args item 1 holds a line break", false},
      {"a carriage return in an output file", [](InstallerContext& c) { c.manifest.launch.stdout_file = "out\r.txt"; },
       "cannot write launch.txt: [launch] stdout holds a line break", false},
      {"a line break in an environment value",
       [](InstallerContext& c) { c.manifest.launch.env = {{"A", "1\nexe=evil.exe"}}; },
       "cannot write launch.txt: [launch] env A holds a line break", false},
      {"an environment name with =", [](InstallerContext& c) { c.manifest.launch.env = {{"A=B", "1"}}; },
       "cannot write launch.txt: [launch] env name \"A=B\" is not a variable name (it is empty or holds \"=\")",
       false},
      {"an empty environment name", [](InstallerContext& c) { c.manifest.launch.env = {{"", "1"}}; },
       "cannot write launch.txt: [launch] env name \"\" is not a variable name (it is empty or holds \"=\")", false},
      {"a line break in the working folder", [](InstallerContext& c) { c.manifest.launch.cwd = "{port}\nexe=x"; },
       "cannot write launch.txt: [launch] cwd holds a line break", false},
      {"a quote in the working folder", [](InstallerContext& c) { c.manifest.launch.cwd = "{port}\" & del x & \""; },
       "cannot write Play Tovin II.cmd: [launch] cwd holds a double quote, which would end its quoted text in the "
       "script",
       true},
      {"a quote in an argument", [](InstallerContext& c) { c.manifest.launch.args = {"a\" & calc & \""}; },
       "cannot write Play Tovin II.cmd: [launch] args item 1 holds a double quote, which would end its quoted text "
       "in the script",
       true},
      {"a quote in an environment value", [](InstallerContext& c) { c.manifest.launch.env = {{"A", "x\"y"}}; },
       "cannot write Play Tovin II.cmd: [launch] env A holds a double quote, which would end its quoted text in the "
       "script",
       true},
      {"a quote in an environment name", [](InstallerContext& c) { c.manifest.launch.env = {{"A\"B", "x"}}; },
       "cannot write Play Tovin II.cmd: [launch] env name \"A\"B\" holds a double quote, which would end its quoted "
       "text in the script",
       true},
      {"a quote in the error file", [](InstallerContext& c) { c.manifest.launch.stderr_file = "e\".txt"; },
       "cannot write Play Tovin II.cmd: [launch] stderr holds a double quote, which would end its quoted text in the "
       "script",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are reset for each case, since the quote cases replace launch.txt.
    write("P/installer/launch.txt", "old launch");
    write("P/Play Tovin II.cmd", "old script");
    // The change is made to a copy, so that one case's bad value does not reach the next.
    InstallerContext changed = context;
    c.change(changed);
    Result<fs::path> written;
    test::printed([&] { written = write_launcher_files(changed, {built(BuildVariant::Avx2)}, true); });
    EXPECT_EQ(written.error(), c.error);
    EXPECT_EQ(launch_txt() == "old launch", !c.launch_txt_written);
    EXPECT_EQ(script(), "old script");
    // No temporary file may be left beside either target, whether its write went through or was
    // refused.
    EXPECT_FALSE(fs::exists(root / "installer" / "launch.installer-tmp"));
    EXPECT_FALSE(fs::exists(root / "Play Tovin II.installer-tmp"));
  }
}

TEST(LaunchValues, CmdQuotingAndTheGamesArguments) {
  // Inside double quotes cmd still expands percent signs, so those are doubled, while &, |, ^ and
  // parentheses are already plain text there and stay single.
  EXPECT_EQ(cmd_quoted("100% of %PATH%", "f", "w").value(), "100%% of %%PATH%%");
  EXPECT_EQ(cmd_quoted("a & b | c ^ (d)", "f", "w").value(), "a & b | c ^ (d)");
  // The game's parser would read \" as a quote inside the argument.
  EXPECT_EQ(cmd_argument("C:\\data dir\\", "f", "w").value(), "C:\\data dir\\\\");
  // Each backslash in the run before the closing quote is doubled, so two become four.
  EXPECT_EQ(cmd_argument("C:\\a\\\\", "f", "w").value(), "C:\\a\\\\\\\\");
  // Backslashes elsewhere in an argument are literal and are not doubled.
  EXPECT_EQ(cmd_argument("C:\\a\\b", "f", "w").value(), "C:\\a\\b");
  // launch.txt has no quoting, so quotes, percent signs and a last backslash pass unchanged.
  EXPECT_EQ(line_value("a\"b % c\\", "f", "w").value(), "a\"b % c\\");
  EXPECT_EQ(variable_name("GAME_MODE", "f").value(), "GAME_MODE");
}

TEST_F(LauncherFiles, AnArgumentEndingInABackslashReachesTheGameWhole) {
  // The same value takes two forms: the script doubles the last backslash so that it does not
  // swallow the closing quote, and launch.txt keeps it single. It is an argv line in full because
  // the port folder does not exist in this test.
  context.manifest.launch.args = {"{port}\\"};
  ASSERT_TRUE(write_files({built(BuildVariant::Avx2)}).has_value());
  const std::string port = path_text(root / "port");
  EXPECT_NE(script().find("\" \"" + port + "\\\\\"\r\n"), std::string::npos) << script();
  EXPECT_NE(launch_txt().find("argv=" + port + "\\\n"), std::string::npos) << launch_txt();
}

TEST_F(LauncherFiles, ALinkInTheFilesPlaceIsNotFollowed) {
  if (test::running_under_wine()) GTEST_SKIP() << "wine makes no symbolic links";
  write("outside.txt", "not the installer's");
  // Writing through the link would change a file outside the checkout, so the call has to fail and
  // outside.txt has to keep its text.
  fs::create_symlink(dir / "outside.txt", root / "installer" / "launch.txt");
  const auto written = write_files({built(BuildVariant::Avx2)});
  // The path appears twice: once as the file to be changed and once as the link that was found.
  EXPECT_EQ(written.error(), "refusing to change " + path_text(root / "installer" / "launch.txt") + ": " +
                                 path_text(root / "installer" / "launch.txt") + " is a link or junction");
  EXPECT_EQ(slurp(dir / "outside.txt"), "not the installer's");
}

}  // namespace
}  // namespace installer
