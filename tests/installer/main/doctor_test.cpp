// The doctor through the installer program, against stand-ins for Python
// and Visual Studio.
#include <gtest/gtest.h>

#include "hash/hash.h"
#include "install_fixture.h"
#include "test_support.h"
#include "toolchain/toolchain_fixture.h"
#include "util/cpu_features.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {
namespace {

using test::with;

// Each test gets a small checkout, a game folder and fake tools in its temporary folder, runs the
// doctor as a child program and compares what it printed. Expected text comes from sections() and
// processor() with placeholders such as <python> still in it, and expect() puts in this run's
// paths.
class Doctor : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    root = dir / "checkout";
    game = test::make_game(dir / "game", 0x425207D3, 0x5A3E91C2, "");
    python = test::stand_in_python(dir / "python");
    vs = test::stand_in_visual_studio(dir, "*\texit 0\n");
    // This reads default.xex, so it must follow make_game. Accepting exactly that file's hash lets
    // the game check pass until a test writes another manifest.
    manifest(sha256_hex(test::slurp(game / "default.xex")));
    // Two file entries, which sections() expects back as "2 generated files described".
    write("checkout/installer/generated.lock", "file - - a.txt\nfile - - b.txt\n");
  }

  // Calling this again replaces the manifest from SetUp. The min_version given here is where the
  // "3.11+" in the Python message comes from.
  void manifest(std::string_view accepted_hash) const {
    write("checkout/installer/tovin2-installer.toml",
          "[game]\ntitle = 'Tovin II'\ntitle_ids = ['425207D3']\nxex_sha256 = ['" + std::string(accepted_hash) +
              "']\n[layout]\nport = 'port'\ntoolkit = 'toolkit'\n[python]\nmin_version = '3.11'\n[generated]\n"
              "[build]\nexe = 'game.exe'\n[launch]\nname = 'Play'\n");
  }

  test::Captured doctor(std::vector<ProcessArg> args, EnvList env = {}) const {
    args.insert(args.begin(), "doctor");
    env.insert(env.begin(), vs.env.begin(), vs.env.end());
    return test::run_installer(std::move(args), root, env);
  }

  std::string expect(std::string text) const {
    return with(std::move(text), {{"python", path_text(python)},
                                  {"vs", path_text(vs.installation)},
                                  {"clang", path_text(test::here(vs.llvm, "clang.exe"))},
                                  {"cmake", path_text(vs.cmake)},
                                  {"ninja", path_text(vs.ninja)},
                                  {"game", path_text(full_path(game))},
                                  {"root", path_text(root)}});
  }

  // The answer depends on the machine that runs the test, so the expected line is chosen with the
  // same CPU checks. AVX2 is asked first because such a processor normally passes the SSE4.2 check
  // too and would get the wrong line.
  static std::string processor() {
    if (cpu_has_avx2()) return "    OK  AVX2/FMA: the fast build runs on this PC\n";
    if (cpu_has_sse42_popcnt()) return "    OK  no AVX2: the installer builds the compatible version (a little slower)\n";
    return "    MISSING  SSE4.2/POPCNT: this processor is too old for the game's runtime\n";
  }
  static bool processor_ok() { return cpu_has_avx2() || cpu_has_sse42_popcnt(); }

  // The result still holds placeholders and must go through expect() before it is compared.
  std::string sections() const {
    return "\n==> Python\n    OK  Python 3.12 (<python>)\n\n==> Processor\n" + processor() +
           "\n==> Compiler\n    OK  Visual Studio <vs>\n    OK  <clang>\n    OK  <cmake>\n    OK  <ninja>\n"
           "\n==> Patch set\n    OK  2 generated files described\n";
  }

  fs::path root;
  fs::path game;
  fs::path python;
  test::StandInVisualStudio vs;
};

TEST_F(Doctor, EverythingThere) {
  // A processor that runs neither build is itself a missing requirement, so exit code 0 could not
  // be expected there.
  if (!processor_ok()) GTEST_SKIP() << "this processor runs neither build";
  const auto result = doctor({"--python", ProcessArg(path_text(python))});
  EXPECT_EQ(result.code, 0u) << result.err;
  EXPECT_EQ(result.out, expect(sections() + "\nEverything needed is installed.\n"));
  EXPECT_EQ(result.err, "");

  // With the game: its checks print their own lines.
  const auto with_game = doctor({"--python", ProcessArg(path_text(python)), "--game", ProcessArg(path_text(game))});
  EXPECT_EQ(with_game.code, 0u) << with_game.err;
  EXPECT_EQ(with_game.out,
            expect(sections() + "\n==> Game\n    Game: Tovin II [425207D3], media 5A3E91C2, version 0.0.0.0 at <game>\n" +
                   "    default.xex sha256 " + sha256_hex(test::slurp(game / "default.xex")) + "\n" +
                   "    OK  default.xex is the version the port was made from\n"
                   "\nEverything needed is installed.\n"));
  // A disc image does not make a Game section.
  const auto with_iso = doctor({"--python", ProcessArg(path_text(python)), "--iso", ProcessArg(path_text(dir / "x.iso"))});
  // x.iso is never created, and the output is still the same as in the first run, so the doctor
  // does not complain about it either.
  EXPECT_EQ(with_iso.out, result.out);
}

TEST_F(Doctor, WhatIsMissingIsReportedAndTheReportGoesOn) {
  // The environment still names the folders removed here. Python, the compiler and the patch set
  // all fail in this one run, and each must still get its section.
  fs::remove_all(vs.program_files);
  fs::remove(root / "installer" / "generated.lock");
  const auto result = doctor({"--python", ProcessArg(path_text(dir / "nowhere" / "python.exe"))});
  EXPECT_EQ(result.code, 1u);
  // No expect() is needed because the paths are put in directly. An old processor needs no skip
  // either: processor() supplies its MISSING line and the exit code is 1 anyway.
  EXPECT_EQ(result.out,
            "\n==> Python\n    MISSING  " + path_text(dir / "nowhere" / "python.exe") +
                " is not a working Python 3.11+\n\n==> Processor\n" + processor() +
                "\n==> Compiler\n    MISSING  Visual Studio 2022 (or Build Tools) with \"Desktop development with "
                "C++\" was not found.\n    Install Build Tools from "
                "https://visualstudio.microsoft.com/visual-cpp-build-tools/ and select the workload\n    \"Desktop "
                "development with C++\" plus the component \"C++ Clang Compiler for Windows\".\n"
                "\n==> Patch set\n    MISSING  installer/generated.lock (maintainer: run make-patches)\n\n");
  EXPECT_EQ(result.err, "\nERROR: some requirements are missing (see above)\n");
}

TEST_F(Doctor, ADamagedPatchSetOrGameEndsTheReport) {
  // Unlike a missing lock file, one that can't be parsed stops the doctor right after the heading.
  // The indented "#" line is not accepted as a comment but reported as an unknown entry.
  write("checkout/installer/generated.lock", "  # indented\n");
  const auto damaged = doctor({"--python", ProcessArg(path_text(python))});
  EXPECT_EQ(damaged.code, 1u);
  EXPECT_TRUE(damaged.out.ends_with("\n==> Patch set\n")) << damaged.out;
  EXPECT_EQ(damaged.err, "\nERROR: " + path_text(root / "installer" / "generated.lock") + " line 1: unknown entry\n");

  // A valid lock file again, so that the run gets past the patch set and stops at the game
  // instead.
  write("checkout/installer/generated.lock", "file - - a.txt\n");
  fs::create_directories(dir / "empty");
  const auto no_game = doctor({"--python", ProcessArg(path_text(python)), "--game", ProcessArg(path_text(dir / "empty"))});
  EXPECT_EQ(no_game.code, 1u);
  EXPECT_TRUE(no_game.out.ends_with("\n==> Game\n")) << no_game.out;
  EXPECT_TRUE(no_game.err.starts_with("\nERROR: could not find default.xex in or above ")) << no_game.err;
}

TEST_F(Doctor, AnotherVersionOfTheExecutable) {
  if (!processor_ok()) GTEST_SKIP() << "this processor runs neither build";
  // 64 characters have the length of a SHA-256 in hex, so the manifest stays well formed while the
  // game's hash no longer matches.
  manifest(std::string(64, 'a'));
  const std::vector<ProcessArg> args = {"--python", ProcessArg(path_text(python)), "--game", ProcessArg(path_text(game))};
  // The refusal and the --force warning share this sentence, and only the text around it differs.
  const std::string mismatch =
      "this default.xex is not the version the port was made from (expected Tovin II, title 425207D3, media "
      "5A3E91C2: the executable on the game disc)";
  const auto wrong = doctor(args);
  EXPECT_EQ(wrong.code, 1u);
  EXPECT_NE(wrong.out.find("    WRONG VERSION  " + mismatch +
                           ".\n    Copy default.xex from the disc again (title updates replace it). --force tries "
                           "anyway; expect the patch step to fail.\n\n"),
            std::string::npos)
      << wrong.out;
  EXPECT_EQ(wrong.err, "\nERROR: some requirements are missing (see above)\n");

  std::vector<ProcessArg> forced = args;
  forced.emplace_back("--force");
  // With --force the mismatch turns into a warning, the OK line still follows it, and the exit
  // code goes from 1 to 0.
  const auto warned = doctor(forced);
  EXPECT_EQ(warned.code, 0u) << warned.out;
  EXPECT_NE(warned.out.find("    WARNING: " + mismatch + "\n    OK  default.xex is the version the port was made from\n"),
            std::string::npos)
      << warned.out;
}

}  // namespace
}  // namespace installer
