/*
 * Checks the installer's command line at two levels. The CommandLine tests call parse_arguments
 * and is_interactive_start directly and compare options or exact messages. The InstallerProgram
 * tests run a copy of the real program in a scratch folder and compare its exit code and both
 * output streams, which shows how a parsed command goes on to find its checkout, load the manifest
 * and report a failure. The copy and its working folder both matter, since the search for a
 * checkout can start from either place.
 */
#include <gtest/gtest.h>

#include "main/arguments.h"
#include "main/installer_main.h"
#include "test_support.h"
#include "util/files.h"

namespace installer {
namespace {

class CommandLine : public test::TempDirTest {
 protected:
  // The list holds only the words after the program's name, so an empty one stands for a plain
  // start.
  Result<InstallerOptions> parse(std::vector<std::string> args) { return parse_arguments(args); }
};

TEST_F(CommandLine, WordsFlagsAndValues) {
  auto none = parse({});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->command, "install");

  // A repeated option keeps its last value, so the root is r2. Numbers may carry a plus sign and
  // may be 0, and the cpu name is stored in lower case.
  auto full = parse({"update", "--check", "--force", "-y", "--regen", "--no-build", "--allow-leaks", "--keep-fresh",
                     "--repo", "o/n", "--branch", "b", "--root", "r1", "--root", "r2", "--out", "o", "--python",
                     "p", "--iso", "i", "--jobs", "+8", "--build-jobs", "0", "--cpu", "AVX2"});
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(full->command, "update");
  EXPECT_TRUE(full->check && full->force && full->yes && full->regen && full->no_build && full->allow_leaks &&
              full->keep_fresh);
  EXPECT_EQ(full->repo, "o/n");
  EXPECT_EQ(full->branch, "b");
  EXPECT_EQ(full->root, text_path("r2"));
  EXPECT_EQ(full->out, text_path("o"));
  EXPECT_EQ(full->python, text_path("p"));
  EXPECT_EQ(full->iso, text_path("i"));
  EXPECT_EQ(full->jobs, 8u);
  EXPECT_EQ(full->build_jobs, 0u);
  EXPECT_EQ(full->cpu, "avx2");
  EXPECT_FALSE(full->game);
  EXPECT_FALSE(full->from_update);

  // An option takes the next word as its value whatever it looks like, so --yes becomes the game
  // path and the flag stays off.
  auto game_value = parse({"--game", "--yes"});
  ASSERT_TRUE(game_value.has_value());
  EXPECT_EQ(game_value->game, text_path("--yes"));
  EXPECT_FALSE(game_value->yes);

  // A help flag replaces a command that was already given.
  EXPECT_EQ(parse({"doctor", "--help"})->command, "help");
  EXPECT_EQ(parse({"-h"})->command, "help");
  EXPECT_EQ(parse({"--cpu", "Both"})->cpu, "both");
  // An empty value is still a value; only a missing word is refused.
  EXPECT_EQ(parse({"--branch", ""})->branch, "");
}

TEST_F(CommandLine, Refusals) {
  // A command is accepted only as the first word, and asking for help does not stop the parsing,
  // so a bad word after -h is still refused. Options match by exact case, take no = form, and
  // short ones cannot be combined. The large number is 2 to the power of 64, one more than fits.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--help", "doctor"}, "unknown argument 'doctor' (try --help)"},
      {{"install", "doctor"}, "unknown argument 'doctor' (try --help)"},
      {{"extract-iso", "update"}, "unknown argument 'update' (try --help)"},
      {{"-h", "--bogus"}, "unknown argument '--bogus' (try --help)"},
      {{"--Game", "x"}, "unknown argument '--Game' (try --help)"},
      {{"--game=x"}, "unknown argument '--game=x' (try --help)"},
      {{"-yh"}, "unknown argument '-yh' (try --help)"},
      {{"no-such-file-here"}, "unknown argument 'no-such-file-here' (try --help)"},
      {{"--jobs"}, "--jobs needs a value"},
      {{"--yes", "--root"}, "--root needs a value"},
      {{"--jobs", "-1"}, "--jobs needs a number: invalid digit found in string"},
      {{"--jobs", "+"}, "--jobs needs a number: invalid digit found in string"},
      {{"--build-jobs", ""}, "--build-jobs needs a number: cannot parse integer from empty string"},
      {{"--jobs", "18446744073709551616"}, "--jobs needs a number: number too large to fit in target type"},
      {{"--cpu", "fast"}, "--cpu takes auto, avx2, compat or both"},
      {{"--cpu", ""}, "--cpu takes auto, avx2, compat or both"},
  };
  for (const auto& [args, message] : cases) {
    const auto parsed = parse(args);
    // Naming the case by its first word relies on each case having at least one.
    ASSERT_FALSE(parsed.has_value()) << args[0];
    EXPECT_EQ(parsed.error(), message) << args[0];
  }
}

TEST_F(CommandLine, DroppedPaths) {
  // The parser looks at the disk: a path that does not exist is just an unknown argument, so these
  // have to be created first.
  const std::string folder = path_text(dir / "game");
  fs::create_directories(dir / "game");
  const std::string xex = path_text(write("DEFAULT.XEX", "x"));
  const std::string iso = path_text(write("disc.iso", "x"));
  EXPECT_EQ(parse({folder})->game, text_path(folder));
  EXPECT_EQ(parse({xex})->game, text_path(xex));
  EXPECT_EQ(parse({iso})->iso, text_path(iso));
  // A path without an option is taken only as the first word. After an option or another path it
  // is refused.
  EXPECT_EQ(parse({"--game", folder, iso}).error(), "unknown argument '" + iso + "' (try --help)");
  EXPECT_EQ(parse({iso, folder}).error(), "unknown argument '" + folder + "' (try --help)");

  // A start counts as interactive with no words at all or with exactly one existing path, as when
  // something is dropped on the program's icon.
  EXPECT_TRUE(is_interactive_start(std::vector<std::string>{}));
  EXPECT_TRUE(is_interactive_start(std::vector<std::string>{folder}));
  EXPECT_TRUE(is_interactive_start(std::vector<std::string>{iso}));
  EXPECT_FALSE(is_interactive_start(std::vector<std::string>{folder, iso}));
  EXPECT_FALSE(is_interactive_start(std::vector<std::string>{"--yes"}));
  EXPECT_FALSE(is_interactive_start(std::vector<std::string>{""}));
  EXPECT_FALSE(is_interactive_start(std::vector<std::string>{path_text(dir / "absent")}));
}

TEST(UsageText, IsExactlyTheStoredText) {
  // The length and the line count catch a change anywhere between the start and the end checked
  // below, so an edit to the help text has to update both.
  EXPECT_EQ(kUsageText.size(), 2299u);
  EXPECT_EQ(std::count(kUsageText.begin(), kUsageText.end(), '\n'), 31);
  EXPECT_TRUE(kUsageText.starts_with("tovin2-installer -- build the Tovin II PC port from your own game files\n\nUSAGE\n"));
  EXPECT_TRUE(kUsageText.ends_with(
      "  --branch NAME     (update) branch to update from (default: [update] branch, else main)\n"));
}

// Runs copies of the installer in a scratch folder, away from any checkout.
class InstallerProgram : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The program also searches from its own location, so running it where it was built could find
    // a real checkout and change the results.
    program = dir / test::sibling_program("tovin2-installer").filename();
    fs::copy_file(test::sibling_program("tovin2-installer"), program);
    fs::create_directories(dir / "outside");
  }

  // An empty exe stands for the copy made in SetUp.
  test::Captured run(std::vector<ProcessArg> args, const fs::path& cwd, const fs::path& exe = {}) {
    ProcessCommand command;
    command.program = exe.empty() ? program : exe;
    command.args = std::move(args);
    command.cwd = cwd;
    return test::capture(command);
  }

  // A checkout with the given manifest text.
  fs::path checkout(std::string_view manifest) {
    write("checkout/installer/tovin2-installer.toml", manifest);
    return dir / "checkout";
  }

  fs::path program;
};

// Just enough for the manifest to load. It has no [update] section, which the update command's
// error further down depends on.
constexpr std::string_view kManifest =
    "[game]\ntitle = 'Tovin II'\n[layout]\nport = 'p'\ntoolkit = 't'\n[python]\n[generated]\n"
    "[build]\nexe = 'e'\n[launch]\nname = 'n'\n";
constexpr std::string_view kNoCheckout =
    "\nERROR: could not find the port checkout (a folder with installer/tovin2-installer.toml). Run the installer "
    "from inside it, or pass --root.\n";
constexpr std::string_view kPrompt = "\nPress Enter to close this window.";

TEST_F(InstallerProgram, HelpPrintsTheUsageText) {
  for (const char* word : {"help", "-h", "--help"}) {
    // Help needs no checkout, and its output ends without the prompt to press Enter.
    const auto result = run({word}, dir / "outside");
    EXPECT_EQ(result.code, 0u);
    EXPECT_EQ(result.out, kUsageText);
    EXPECT_EQ(result.err, "");
  }
}

// Code 2 is for a command line that cannot be parsed; a command that starts and then fails gives
// 1.
TEST_F(InstallerProgram, CommandLineErrorsExitWithTwo) {
  const auto result = run({"--jobs", "x"}, dir / "outside");
  EXPECT_EQ(result.code, 2u);
  EXPECT_EQ(result.err, "error: --jobs needs a number: invalid digit found in string\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(run({"doctor", "doctor"}, dir / "outside").code, 2u);
}

TEST_F(InstallerProgram, InteractiveStartsWaitForEnter) {
  const auto bare = run({}, dir / "outside");
  EXPECT_EQ(bare.code, 1u);
  EXPECT_EQ(bare.err, kNoCheckout);
  EXPECT_EQ(bare.out, kPrompt);

  const auto dropped = run({path_text(dir / "outside")}, dir / "outside");
  EXPECT_EQ(dropped.code, 1u);
  EXPECT_EQ(dropped.out, kPrompt);

  // The failure is the same as above, but a named command is no interactive start, so nothing is
  // printed that would hold up a script.
  const auto doctor = run({"doctor"}, dir / "outside");
  EXPECT_EQ(doctor.code, 1u);
  EXPECT_EQ(doctor.err, kNoCheckout);
  EXPECT_EQ(doctor.out, "");
}

// The input is asked for first, then the output folder. With both given, the error is about
// opening the file and not about a checkout, although there is none here.
TEST_F(InstallerProgram, ExtractIsoNeedsBothPathsButNoCheckout) {
  EXPECT_EQ(run({"extract-iso"}, dir / "outside").err, "\nERROR: extract-iso needs --iso <file.iso>\n");
  EXPECT_EQ(run({"extract-iso", "--iso", "x.iso"}, dir / "outside").err, "\nERROR: extract-iso needs --out <folder>\n");
  const auto both = run({"extract-iso", "--iso", "x.iso", "--out", "o"}, dir / "outside");
  EXPECT_EQ(both.code, 1u);
  EXPECT_TRUE(both.err.starts_with("\nERROR: opening x.iso: ")) << both.err;
}

TEST_F(InstallerProgram, FindsTheCheckoutAndItsManifest) {
  const fs::path root = checkout(kManifest);
  fs::create_directories(root / "1/2/3/4/5/6/7/8");
  // The folders 7 down to 1 are seven, and the root is the eighth and last one searched. Starting
  // in folder 8, the search ends at folder 1, one short of the root.
  const auto found = run({"doctor"}, root / "1/2/3/4/5/6/7");
  EXPECT_EQ(found.code, 1u);
  // (No Visual Studio here, so the doctor finds something missing.)
  EXPECT_EQ(found.err, "\nERROR: some requirements are missing (see above)\n");
  // The folder itself and seven ancestors, no more.
  EXPECT_EQ(run({"doctor"}, root / "1/2/3/4/5/6/7/8").err, kNoCheckout);

  // The complaint about the lock file shows that the root was accepted and its manifest loaded,
  // though the working folder lies outside it.
  const auto rooted = run({"install", "--root", path_text(root)}, dir / "outside");
  EXPECT_EQ(rooted.err,
            "\nERROR: installer/generated.lock is missing, so there is no patch set for this checkout.\n"
            "    (Maintainers: run `tovin2-installer make-patches --game <dir>` on the development tree.)\n");
  // A given root is final: the working folder is a checkout here, but it is not used instead.
  const auto wrong_root = run({"install", "--root", path_text(dir / "outside")}, root);
  EXPECT_EQ(wrong_root.err, "\nERROR: " + path_text(dir / "outside") + " has no installer/tovin2-installer.toml\n");

  // From the program's own location, when the working folder is elsewhere.
  const fs::path placed = root / "installer" / program.filename();
  fs::copy_file(program, placed);
  // The missing [update] section can only be reported once the manifest is read, so this message
  // proves that the checkout was found from the program's folder.
  EXPECT_EQ(run({"update"}, dir / "outside", placed).err,
            "\nERROR: updating is not configured: installer/tovin2-installer.toml has no [update] repo (or pass "
            "--repo owner/name)\n");
}

TEST_F(InstallerProgram, ManifestFaultsStopTheCommand) {
  // [game] is present, so [layout] is the first section found missing. The command stops there,
  // before it does any work of its own.
  const fs::path root = checkout("[game]\ntitle = 'x'\n");
  const auto result = run({"export"}, root);
  EXPECT_EQ(result.code, 1u);
  // The message gives the manifest's full path, so the expected text is built through full_path as
  // well.
  const fs::path manifest = full_path(root) / "installer" / "tovin2-installer.toml";
  EXPECT_EQ(result.err, "\nERROR: " + path_text(manifest) + ": missing [layout] section\n");
}

TEST_F(InstallerProgram, AFolderNamedLikeTheManifestIsNoCheckout) {
  // The marker has to be a regular file, so a folder with its exact name does not make a checkout.
  fs::create_directories(dir / "fake/installer/tovin2-installer.toml");
  EXPECT_FALSE(is_checkout_root(dir / "fake"));
  EXPECT_TRUE(is_checkout_root(checkout(kManifest)));
}

}  // namespace
}  // namespace installer
