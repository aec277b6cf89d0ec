// The install flow through the installer program, with stand-ins for
// Python and the build tools and real child steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "diff/diff.h"
#include "game_test_support.h"
#include "hash/hash.h"
#include "install_fixture.h"
#include "pipeline/generated_snapshot.h"
#include "pipeline/install_command.h"
#include "platform/platform.h"
#include "toml/manifest.h"
#include "test_support.h"
#include "toolchain/toolchain_fixture.h"
#include "util/cpu_features.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {
namespace {

using test::slurp;
using test::with;

constexpr std::string_view kSource = "generated from the game\n";
constexpr std::string_view kPatched = "generated from the game\npatched by the port\n";

class InstallFlow : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    prepare(dir / "checkout");
  }

  void prepare(const fs::path& checkout) {
    root = checkout;
    // Wine makes no junctions: there the game lies in the link's place.
    game = test::running_under_wine() ? root / "game" : dir / "game";
    test::make_game(game, 0x425207D3, 0x5A3E91C2, kSource);
    python = test::stand_in_python(dir / "python");
    vs = test::stand_in_visual_studio(dir, "-S *\tprint configured\\n\n--build *\ttouch " +
                                               path_text(root / "port" / "out" / "install" / "game.exe") + "\n" +
                                               "--build-compat *\ttouch x\n");
    patch_set({{"port/gen/a.txt", kSource, kPatched}});
  }

  // Writes below the checkout.
  void put(std::string_view rel, std::string_view bytes) const {
    fs::create_directories((root / text_path(rel)).parent_path());
    std::ofstream(root / text_path(rel), std::ios::binary) << bytes;
  }

  static std::string child() { return "'" + path_text(test::sibling_program("installer_test_child")) + "'"; }

  // The manifest: a copy step from the game's data, a step that fails when
  // its marker exists, and what `extra` adds.
  void manifest(std::string_view extra = {}, std::string_view build_extra = {}) const {
    put("installer/tovin2-installer.toml",
          "[game]\ntitle = 'Tovin II'\ntitle_ids = ['425207D3']\nlink_name = 'game'\n"
          "[layout]\nport = 'port'\ntoolkit = 'toolkit'\n[python]\n"
          "[generated]\ninclude = ['port/gen/']\nloose = ['port/gen/*.tmp']\n"
          "[build]\nconfigure = ['{cmake}', '-S', '{port}', '-B', '{port}/out/{flavor}']\n"
          "compile = ['{cmake}', '--build', '{port}/out/{flavor}', '-j', '{build_jobs}']\n"
          "exe = '{port}/out/{flavor}/game.exe'\n" +
              std::string(build_extra) +
              "[launch]\nname = 'Play Tovin II'\n[update]\nrepo = 'owner/tovin2'\n"
              "[[step]]\nid = 'unpack'\ntitle = 'Unpacking'\nbuiltin = 'copy'\n"
              "args = ['{game}/data/source.txt', '{port}/gen/a.txt']\n"
              "[[step]]\nid = 'finish'\nrun = [" +
              child() + ", 'fail-if', '{work}/fail-once']\n" + std::string(extra));
  }

  struct Entry {
    std::string path;
    std::optional<std::string_view> base;
    std::optional<std::string_view> final;
  };
  // generated.lock and the patches that take each base to its final text.
  void patch_set(const std::vector<Entry>& entries) const {
    std::string lock = "# Written by `tovin2-installer make-patches`. Do not edit by hand.\n"
                       "# file <hash the pipeline produces> <hash after the port's patches> <path>\n";
    for (const Entry& entry : entries) {
      const auto hash = [](std::optional<std::string_view> text) { return text ? sha256_hex(*text) : "-"; };
      lock += "file " + hash(entry.base) + " " + hash(entry.final) + " " + entry.path + "\n";
      if (entry.final && entry.base != entry.final) {
        put("installer/patches/" + entry.path + ".patch",
              unified_diff(entry.base.value_or(""), *entry.final, entry.path, 3).text);
      }
    }
    put("installer/generated.lock", lock);
  }

  test::Captured install(std::vector<ProcessArg> args) const {
    args.insert(args.begin(), {"--python", ProcessArg(path_text(python))});
    return test::run_installer(std::move(args), root, vs.env);
  }

  // The texts that stand for this test's paths in expected outputs.
  std::string expect(std::string text) const {
    return with(std::move(text), {{"root", path_text(root)},
                                  {"game", path_text(full_path(game))},
                                  {"python", path_text(python)},
                                  {"venv", path_text(root / ".installer" / "venv")},
                                  {"vs", path_text(vs.installation)},
                                  {"clang", path_text(test::here(vs.llvm, "clang.exe"))},
                                  {"cmake", path_text(vs.cmake)},
                                  {"ninja", path_text(vs.ninja)},
                                  {"port", path_text(root / "port")},
                                  {"work", path_text(root / ".installer" / "work")},
                                  {"script", path_text(root / "Play Tovin II.cmd")},
                                  {"xex", sha256_hex(slurp(game / "default.xex"))},
                                  {"child", path_text(test::sibling_program("installer_test_child"))}});
  }

  std::string state() const { return slurp(root / ".installer" / "state"); }

  // The context that the update builds for its rebuild, here without the
  // build.
  InstallerContext update_rebuild() const {
    InstallerContext context;
    context.root = full_path(root);
    context.installer = context.root / "installer";
    auto manifest = load_manifest(context.installer / "tovin2-installer.toml");
    EXPECT_TRUE(manifest.has_value()) << manifest.error();
    if (manifest) context.manifest = std::move(*manifest);
    context.options.command = "install";
    context.options.python = python;
    context.options.yes = true;
    context.options.no_build = true;
    context.options.from_update = true;
    return context;
  }

  // The path as the commands that CMake reads get it.
  static std::string slashed(const fs::path& path) {
    std::string text = path_text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
  }

  fs::path root;
  fs::path game;
  fs::path python;
  test::StandInVisualStudio vs;
};

constexpr std::string_view kHead =
    "Tovin II PC port installer\n\nCheckout: <root>\n\n==> Game files\n"
    "    Game: Tovin II [425207D3], media 5A3E91C2, version 0.0.0.0 at <game>\n"
    "\n==> Checking the generated sources\n";
constexpr std::string_view kPython = "\n==> Python\n    Using Python 3.12 (<python>)\n";
constexpr std::string_view kExecutable = "\n==> Executable\n    default.xex sha256 <xex>\n";
constexpr std::string_view kBuild =
    "\n==> Compiler\n    Visual Studio: <vs>\n    clang-cl/clang: <clang>\n    CMake: <cmake>  Ninja: <ninja>\n"
    "    Compiling with 3 parallel job(s)\n"
    "\n==> Configuring (CMake)\nconfigured\n"
    "\n==> Compiling -- the recompiled code is huge; expect a long first build\n\n"
    "    Built <port>/out/install/game.exe\n"
    "\n==> Done\n    Start the game with: <script>\n";

TEST_F(InstallFlow, FromScratchThenSkippedThenRegenerated) {
  manifest();
  const std::string linking =
      test::running_under_wine() ? "" : "    Linking <root>/game -> <game>\n";
  const auto first = install({"--game", ProcessArg(path_text(game)), "--build-jobs", "3"});
  ASSERT_EQ(first.code, 0u) << first.out << first.err;
  EXPECT_EQ(first.out, expect(std::string(kHead) + std::string(kPython) +
                              "    Creating a private Python environment in <venv>\n" + std::string(kExecutable) +
                              linking +
                              "\n==> Regenerating the game code from your files\n"
                              "\n==> [1/2] Unpacking\n\n==> [2/2] finish\n"
                              "\n==> Applying the port's patches\n"
                              "    0 file(s) already right, 1 patched, 0 created, 0 removed\n" +
                              std::string(kBuild)));
  EXPECT_EQ(slurp(root / "port" / "gen" / "a.txt"), kPatched);
  EXPECT_EQ(state(), expect("xex <xex>\ndone unpack\ndone finish\napplied\n"));
  EXPECT_EQ(slurp(root / "installer" / "launch.txt"),
            "# Written by tovin2-installer; read by the launcher (Tovin II.exe). Paths are relative to this "
            "checkout.\nexe=port/out/install/game.exe\ncwd=port\n");
  EXPECT_TRUE(slurp(root / "Play Tovin II.cmd").starts_with("@echo off\r\n"));
  EXPECT_EQ(slurp(root / "Update Tovin II.cmd").size(), 178u);

  // A second install finds the game again (through its link), skips the
  // pipeline and the patches, leaves the state alone and builds.
  write("checkout/.installer/work/fail-once", "");
  const auto second = install({"--build-jobs", "3"});
  ASSERT_EQ(second.code, 0u) << second.out << second.err;
  EXPECT_EQ(second.out, expect(std::string(kHead) +
                               "    All 1 generated files already match the port's patch set.\n" +
                               std::string(kPython) + std::string(kExecutable) +
                               "    Skipping regeneration (--regen redoes it).\n" + std::string(kBuild)));
  EXPECT_EQ(state(), expect("xex <xex>\ndone unpack\ndone finish\napplied\n"));
  EXPECT_TRUE(fs::exists(root / ".installer" / "work" / "fail-once"));

  // --regen runs every step afresh; here the last one fails once, which
  // leaves the first recorded and the generated file unpatched.
  const auto interrupted = install({"--regen", "--build-jobs", "3"});
  EXPECT_EQ(interrupted.code, 1u);
  EXPECT_EQ(interrupted.out, expect(std::string(kHead) + std::string(kPython) + std::string(kExecutable) +
                                    "\n==> Regenerating the game code from your files\n"
                                    "\n==> [1/2] Unpacking\n\n==> [2/2] finish\n"));
  EXPECT_EQ(interrupted.err, expect("\nERROR: step 'finish' failed: command failed (1): <child> fail-if "
                                    "<work>/fail-once\n"));
  EXPECT_EQ(state(), expect("xex <xex>\ndone unpack\n"));
  EXPECT_EQ(slurp(root / "port" / "gen" / "a.txt"), kSource);

  // The next install resumes at the failed step.
  const auto resumed = install({"--build-jobs", "3", "--no-build"});
  ASSERT_EQ(resumed.code, 0u) << resumed.out << resumed.err;
  EXPECT_EQ(resumed.out, expect(std::string(kHead) + std::string(kPython) + std::string(kExecutable) +
                                "\n==> Regenerating the game code from your files\n"
                                "    [1/2] Unpacking (already done)\n\n==> [2/2] finish\n"
                                "\n==> Applying the port's patches\n"
                                "    0 file(s) already right, 1 patched, 0 created, 0 removed\n"
                                "\n==> Sources are ready (--no-build)\n"));
  EXPECT_EQ(state(), expect("xex <xex>\ndone unpack\ndone finish\napplied\n"));

  // --no-build after a skipped regeneration.
  const auto ready = install({"--no-build"});
  EXPECT_EQ(ready.code, 0u);
  EXPECT_TRUE(ready.out.ends_with("    Skipping regeneration (--regen redoes it).\n"
                                  "\n==> Sources are ready (--no-build)\n"))
      << ready.out;
}

TEST_F(InstallFlow, WhatStopsTheInstallEarly) {
  manifest();
  fs::remove(root / "installer" / "generated.lock");
  const auto no_lock = install({"--game", ProcessArg(path_text(game))});
  EXPECT_EQ(no_lock.code, 1u);
  EXPECT_EQ(no_lock.out, expect("Tovin II PC port installer\n\nCheckout: <root>\n"));
  EXPECT_EQ(no_lock.err,
            "\nERROR: installer/generated.lock is missing, so there is no patch set for this checkout.\n"
            "    (Maintainers: run `tovin2-installer make-patches --game <dir>` on the development tree.)\n");
  patch_set({{"port/gen/a.txt", kSource, kPatched}});

  // A development tree: generated files that the patch set does not
  // describe, and no executable hash in the state.
  write("checkout/port/gen/a.txt", "hand-edited\n");
  write("checkout/port/gen/b.txt", "new\n");
  write("checkout/port/gen/scratch.tmp", "loose\n");
  write("checkout/.installer/state", "done unpack\n");
  const auto edits = install({"--game", ProcessArg(path_text(game)), "--no-build"});
  EXPECT_EQ(edits.code, 1u);
  EXPECT_EQ(edits.err,
            "\nERROR: 2 generated file(s) already exist here (e.g. port/gen/a.txt) and do not match the port's patch "
            "set.\n    This looks like a development tree with unpublished edits; installing would overwrite them.\n"
            "    Run `make-patches` first, use a clean checkout (or `export`), or pass --force to replace them.\n");
  EXPECT_FALSE(fs::exists(root / ".installer" / "venv"));
  EXPECT_EQ(slurp(root / "port" / "gen" / "a.txt"), "hand-edited\n");

  // Loose files alone are no unpublished edits.
  fs::remove(root / "port" / "gen" / "a.txt");
  fs::remove(root / "port" / "gen" / "b.txt");
  const auto loose = install({"--game", ProcessArg(path_text(game)), "--no-build"});
  EXPECT_EQ(loose.code, 0u) << loose.err;
  EXPECT_TRUE(fs::exists(root / "port" / "gen" / "scratch.tmp"));  // loose: neither refused nor removed

  // --force replaces what a development tree holds.
  write("checkout/port/gen/b.txt", "new\n");
  write("checkout/.installer/state", "");
  write("checkout/port/gen/a.txt", "hand-edited\n");
  const auto forced = install({"--game", ProcessArg(path_text(game)), "--no-build", "--force"});
  EXPECT_EQ(forced.code, 0u) << forced.err;
  EXPECT_EQ(slurp(root / "port" / "gen" / "a.txt"), kPatched);
  EXPECT_FALSE(fs::exists(root / "port" / "gen" / "b.txt"));
}

TEST_F(InstallFlow, AFailedOptionalStepLeavesItsFeatureOff) {
  manifest("[[step]]\nid = 'extras'\noptional = true\noutputs = ['port/gen/extra/**']\nrun = [" + child() +
           ", 'exit', '2']\n");
  patch_set({{"port/gen/a.txt", kSource, kPatched}, {"port/gen/extra/x.txt", "x\n", "x\n"}});
  const auto result = install({"--game", ProcessArg(path_text(game)), "--no-build"});
  ASSERT_EQ(result.code, 0u) << result.out << result.err;
  EXPECT_NE(result.out.find(expect("\n==> [3/3] extras\n    WARNING: optional step 'extras' failed: command failed "
                                   "(2): <child> exit 2\n"
                                   "    WARNING: optional steps failed: extras (the matching features stay off)\n"
                                   "\n==> Applying the port's patches\n"
                                   "    WARNING: skipping port/gen/extra/x.txt (its optional step failed)\n"
                                   "    0 file(s) already right, 1 patched, 0 created, 0 removed\n")),
            std::string::npos)
      << result.out;
  EXPECT_EQ(state(), expect("xex <xex>\ndone unpack\ndone finish\napplied\n"));
}

TEST_F(InstallFlow, BothProcessorVariants) {
  manifest({}, "cpu_variants = true\n");
  vs = test::stand_in_visual_studio(
      dir, "-S *\tprint configured\\n\n--build " + slashed(root / "port") + "/out/install *\ttouch " +
               path_text(root / "port" / "out" / "install" / "game.exe") + "\n--build " + slashed(root / "port") +
               "/out/install-compat *\ttouch " +
               path_text(root / "port" / "out" / "install-compat" / "game.exe") + "\n");
  const auto result = install({"--game", ProcessArg(path_text(game)), "--cpu", "both", "--build-jobs", "2"});
  ASSERT_EQ(result.code, 0u) << result.out << result.err;
  const bool fast = cpu_has_avx2();
  const std::string first = fast ? "AVX2 (fast)" : "compatible (no AVX2)";
  const std::string second = fast ? "compatible (no AVX2)" : "AVX2 (fast)";
  EXPECT_NE(result.out.find("\n==> Building the " + first + " version (1/2)\n\n==> Compiler\n"), std::string::npos);
  EXPECT_NE(result.out.find("\n==> Building the " + second + " version (2/2)\n\n==> Compiler\n"), std::string::npos);
  const std::string fast_lines = "exe=port/out/install/game.exe\ncwd=port\n";
  const std::string compat_lines = "exe_compat=port/out/install-compat/game.exe\ncwd_compat=port\n";
  EXPECT_TRUE(slurp(root / "installer" / "launch.txt").ends_with(fast ? fast_lines + compat_lines
                                                                       : compat_lines + fast_lines));
  // The script starts the build that runs here, by the path the build
  // recorded.
  const std::string started = "\r\n\"" + path_text(root / "port") + "/out/" + (fast ? "install" : "install-compat") +
                              "/game.exe\"\r\n";
  EXPECT_NE(slurp(root / "Play Tovin II.cmd").find(started), std::string::npos) << slurp(root / "Play Tovin II.cmd");

  // A build that leaves no executable.
  fs::remove_all(root / "port" / "out");
  vs = test::stand_in_visual_studio(dir, "*\texit 0\n");
  const auto missing = install({"--cpu", "compat", "--build-jobs", "2"});
  EXPECT_EQ(missing.code, 1u);
  EXPECT_EQ(missing.err, expect("\nERROR: the build finished but <port>/out/install-compat/game.exe is missing\n"));
}

// The build's own steps around the CMake commands: what CMake reads gets
// forward slashes, the rest the paths as they are (a folder named with a
// backslash on POSIX, the Windows paths themselves under wine).
TEST_F(InstallFlow, BuildStepsAroundTheCMakeCommands) {
  if (kNativePathStyle == PathStyle::posix) prepare(dir / "a\\b" / "checkout");
  manifest({}, "log = '{root}/logs/{flavor}.log'\n"
               "[[prebuild]]\nid = 'maybe'\noptional = true\nrun = [" + child() + ", 'exit', '5']\n"
               "[[prebuild]]\nid = 'plugin'\ntitle = 'Plugin'\nrun = [" + child() + ", 'args', '{root}']\n"
               "[[postbuild]]\nid = 'copy'\ntitle = 'Copying'\nrun = [" + child() + ", 'args', '{root}']\n");
  const auto result = install({"--game", ProcessArg(path_text(game)), "--build-jobs", "3"});
  ASSERT_EQ(result.code, 0u) << result.out << result.err;
  const std::string root_slashed = slashed(root);
  EXPECT_NE(result.out.find(expect("    Compiling with 3 parallel job(s)\n"
                                   "\n==> Building the graphics plugin (1/2): maybe\n"
                                   "    WARNING: 'maybe' failed: command failed (5): <child> exit 5\n"
                                   "\n==> Building the graphics plugin (2/2): Plugin\n" + root_slashed + "\n"
                                   "\n==> Configuring (CMake)\n")),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(expect("\n==> Finishing the build (1/1): Copying\n<root>\n    Built <port>/out/install/game.exe\n")),
            std::string::npos)
      << result.out;
  EXPECT_EQ(test::runs_of(vs.cmake), "-S " + root_slashed + "/port -B " + root_slashed + "/port/out/install\n--build " +
                                         root_slashed + "/port/out/install -j 3\n");
  EXPECT_TRUE(test::slurp(root / "logs" / "install.log").starts_with("$ " + slashed(vs.cmake) + " --build "));

  // A step that must not fail ends the build with its title.
  manifest({}, "[[postbuild]]\nid = 'copy'\ntitle = 'Copying'\nrun = [" + child() + ", 'exit', '6']\n");
  const auto failed = install({"--build-jobs", "3"});
  EXPECT_EQ(failed.code, 1u);
  EXPECT_EQ(failed.err, expect("\nERROR: Copying: command failed (6): <child> exit 6\n"));
}

// A manifest without the CMake commands for this platform stops the build
// after the job count, before any build step runs.
TEST_F(InstallFlow, NoBuildCommands) {
  manifest({}, "[[prebuild]]\nid = 'plugin'\nrun = [" + child() + ", 'append', '{work}/ran.txt', 'plugin']\n");
  std::string text = slurp(root / "installer" / "tovin2-installer.toml");
  const size_t configure = text.find("configure = [");
  text.replace(configure, text.find('\n', configure) - configure, "configure = []");
  put("installer/tovin2-installer.toml", text);
  const auto result = install({"--game", ProcessArg(path_text(game)), "--build-jobs", "3"});
  EXPECT_EQ(result.code, 1u);
  EXPECT_TRUE(result.out.ends_with(expect("\n==> Compiler\n    Visual Studio: <vs>\n    clang-cl/clang: <clang>\n"
                                          "    CMake: <cmake>  Ninja: <ninja>\n"
                                          "    Compiling with 3 parallel job(s)\n")))
      << result.out;
  EXPECT_EQ(result.err, "\nERROR: the manifest has no build commands for this platform\n");
  EXPECT_FALSE(fs::exists(root / ".installer" / "work" / "ran.txt"));
  EXPECT_FALSE(fs::exists(root / "installer" / "launch.txt"));
}

// The update's rebuild, as the update command runs it: the generated files
// that come out of the pipeline and the patches unchanged get their old
// last-write time back.
TEST_F(InstallFlow, TheUpdatesRebuildKeepsTheTimesOfUnchangedFiles) {
  manifest("[[step]]\nid = 'more'\nbuiltin = 'copy'\nargs = ['{game}/data/source.txt', '{port}/gen/b.txt']\n");
  patch_set({{"port/gen/a.txt", kSource, kPatched}, {"port/gen/b.txt", kSource, kSource}});
  ASSERT_EQ(install({"--game", ProcessArg(path_text(game)), "--no-build"}).code, 0u);
  const fs::path a = root / "port" / "gen" / "a.txt";
  const fs::path b = root / "port" / "gen" / "b.txt";
  const auto old_a = platform::last_write_time(a);
  ASSERT_TRUE(old_a.has_value());
  // Both a day older than they are.
  constexpr uint64_t kDay = kNativePathStyle == PathStyle::windows ? 864000000000ull : 86400000000000ull;
  ASSERT_TRUE(platform::set_last_write_time(a, *old_a - kDay).has_value());
  ASSERT_TRUE(platform::set_last_write_time(b, *old_a - kDay).has_value());

  // The update changed what b must become, and adds c (which a snapshot
  // of the files before cannot hold).
  constexpr std::string_view kNewB = "generated from the game\nchanged by the update\n";
  patch_set({{"port/gen/a.txt", kSource, kPatched}, {"port/gen/b.txt", kSource, kNewB}, {"port/gen/c.txt", std::nullopt, kSource}});
  InstallerContext context = update_rebuild();
  context.options.regen = true;
  Result<> rebuilt;
  const std::string out = test::printed([&] { rebuilt = install_command(context); });
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error() << out;
  EXPECT_NE(out.find("    0 file(s) already right, 2 patched, 1 created, 0 removed\n"
                     "    1 of 2 generated file(s) unchanged by this update (they will not be recompiled)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(platform::last_write_time(a).value(), *old_a - kDay);
  EXPECT_NE(platform::last_write_time(b).value(), *old_a - kDay);
  EXPECT_EQ(slurp(b), kNewB);
}

// A rebuild in a checkout that holds no generated file yet has nothing to
// snapshot, so it reports nothing unchanged.
TEST_F(InstallFlow, AnUpdatesRebuildBeforeAnyGeneratedFile) {
  manifest();
  InstallerContext context = update_rebuild();
  context.options.game = game;
  Result<> rebuilt;
  const std::string out = test::printed([&] { rebuilt = install_command(context); });
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error() << out;
  EXPECT_TRUE(out.ends_with("\n==> Applying the port's patches\n"
                            "    0 file(s) already right, 1 patched, 0 created, 0 removed\n"
                            "\n==> Sources are ready (--no-build)\n"))
      << out;
  EXPECT_EQ(slurp(root / "port" / "gen" / "a.txt"), kPatched);
}

class GeneratedSnapshot : public test::TempDirTest {};

TEST_F(GeneratedSnapshot, RegularFilesOnlyAndTheirTimesBack) {
  write("gen/same.txt", "same\n");
  write("gen/changed.txt", "before\n");
  write("gen/gone.txt", "gone\n");
  fs::create_directories(dir / "gen" / "folder");
  std::vector<PatchEntry> entries = {{"gen/same.txt", {}, {}},   {"gen/changed.txt", {}, {}},
                                     {"gen/gone.txt", {}, {}},   {"gen/missing.txt", {}, {}},
                                     {"gen/folder", {}, {}}};
  if (!test::running_under_wine()) {
    fs::create_symlink(dir / "gen" / "same.txt", dir / "gen" / "link.txt");
    entries.push_back({"gen/link.txt", {}, {}});
  }
  for (const char* name : {"same.txt", "changed.txt", "gone.txt"}) {
    const fs::path file = dir / "gen" / name;
    ASSERT_TRUE(platform::set_last_write_time(file, platform::last_write_time(file).value() - 5000000000).has_value());
  }
  const auto snapshots = snapshot_generated_files(dir, entries);
  ASSERT_TRUE(snapshots.has_value()) << snapshots.error();
  ASSERT_EQ(snapshots->size(), 3u);
  EXPECT_EQ((*snapshots)[0].path, join_rel(dir, "gen/same.txt"));
  EXPECT_EQ((*snapshots)[0].sha256, sha256_hex("same\n"));
  const uint64_t same_time = (*snapshots)[0].last_write_time;

  // Written again, the same bytes and other ones; one file removed.
  write("gen/same.txt", "same\n");
  write("gen/changed.txt", "after\n");
  fs::remove(dir / "gen" / "gone.txt");
  EXPECT_NE(platform::last_write_time(dir / "gen" / "same.txt").value(), same_time);
  EXPECT_EQ(restore_unchanged_times(*snapshots), 1u);
  EXPECT_EQ(platform::last_write_time(dir / "gen" / "same.txt").value(), same_time);
  EXPECT_NE(platform::last_write_time(dir / "gen" / "changed.txt").value(), (*snapshots)[1].last_write_time);
  EXPECT_EQ(test::slurp(dir / "gen" / "same.txt"), "same\n");
  EXPECT_EQ(restore_unchanged_times({}), 0u);
}

}  // namespace
}  // namespace installer
