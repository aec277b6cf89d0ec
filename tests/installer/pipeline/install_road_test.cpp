// The main road of the installer with real components only: the port
// checkout in fixtures/road, a game executable from the toolkit's fixture
// builder, this build's `corvane codegen` as a pipeline step, this
// machine's python3 with venv and pip installing a wheel from a local
// folder, and its clang, CMake and Ninja found through a stand-in Visual
// Studio, building the recompiled code against this build's SDK package
// into a program that runs.
#include <gtest/gtest.h>

#include <fstream>

#include "install_fixture.h"
#include "platform/platform.h"
#include "test_support.h"
#include "toolchain/toolchain_fixture.h"
#include "util/files.h"
#include "util/text.h"

#if defined(INSTALLER_ROAD_CORVANE)

namespace installer {
namespace {

using test::slurp;

class InstallRoad : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    root = dir / "checkout";
    fs::copy(fs::path(INSTALLER_ROAD_FIXTURE_DIR) / "road", root, fs::copy_options::recursive);
    fs::create_directories(root / "toolkit");
    fs::create_symlink(INSTALLER_ROAD_CORVANE, root / "toolkit" / "corvane");
    test::write_sample_wheel(root / "port" / "wheels", "1.0");

    game = dir / "game";
    fs::create_directories(game / "data");
    ProcessCommand fixture;
    fixture.program = XEX_FIXTURE_EXE;
    fixture.args = {std::string(INSTALLER_ROAD_FIXTURE_DIR) + "/road.xexdesc", path_text(game / "default.xex")};
    const auto built = test::capture(fixture);
    ASSERT_EQ(built.code, 0u) << built.out << built.err;

    // Visual Studio's tools are this machine's, and its developer prompt
    // keeps the environment (PATH included) as it is.
    vs = test::stand_in_visual_studio(dir, "", false);
    const fs::path cmake_tools = test::here(vs.installation, "Common7\\IDE\\CommonExtensions\\Microsoft\\CMake");
    const std::pair<std::string_view, fs::path> tools[] = {
        {"clang", test::here(vs.llvm, "clang.exe")},
        {"clang++", test::here(vs.llvm, "clang++.exe")},
        {"cmake", vs.cmake},
        {"ninja", vs.ninja},
    };
    for (const auto& [name, link] : tools) {
      const auto real = find_on_path(name);
      ASSERT_TRUE(real) << name;
      fs::create_directories(link.parent_path());
      fs::create_symlink(*real, link);
    }
    env = vs.env;
    env.emplace_back("CMAKE_PREFIX_PATH", INSTALLER_ROAD_SDK_PREFIX);
  }

  test::Captured install(std::vector<ProcessArg> args) const {
    return test::run_installer(std::move(args), root, env);
  }

  // The launch.txt value of the key, resolved against the checkout.
  fs::path launch_value(std::string_view key) const {
    const std::string text = slurp(root / "installer" / "launch.txt");
    const std::string prefix = "\n" + std::string(key) + "=";
    const size_t at = text.find(prefix);
    if (at == std::string::npos) return {};
    const size_t start = at + prefix.size();
    return join_rel(root, text.substr(start, text.find('\n', start) - start));
  }

  // Runs the game as launch.txt describes it.
  test::Captured play() const {
    ProcessCommand game_program;
    game_program.program = launch_value("exe");
    game_program.cwd = launch_value("cwd");
    return test::capture(game_program);
  }

  static bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

  fs::path root;
  fs::path game;
  test::StandInVisualStudio vs;
  EnvList env;
};

constexpr std::string_view kPlayed =
    "The port's front end with sample 1.0, patched by the port\nThe recompiled code computed 42\n";
constexpr std::string_view kApplied = "    0 file(s) already right, 1 patched, 1 created, 1 removed\n";
constexpr std::string_view kSkipped = "    Skipping regeneration (--regen redoes it).\n";

TEST_F(InstallRoad, FromScratchToAProgramThatRuns) {
  const auto first = install({"--game", ProcessArg(path_text(game)), "--build-jobs", "2"});
  ASSERT_EQ(first.code, 0u) << first.out << first.err;
  EXPECT_TRUE(has(first.out, "    Creating a private Python environment in ")) << first.out;
  EXPECT_TRUE(has(first.out, "\n==> [1/3] Recompiling the game's code\n")) << first.out;
  EXPECT_TRUE(has(first.out, "\n==> [2/3] Writing the port's configuration\n")) << first.out;
  EXPECT_TRUE(has(first.out, kApplied)) << first.out;
  EXPECT_TRUE(has(first.out, "    Built " + path_text(root / "port" / "out" / "build" / "install" / "road.exe") +
                                 "\n\n==> Done\n    Start the game with: " + path_text(root / "Play Tovin II.cmd") +
                                 "\n"))
      << first.out;
  EXPECT_EQ(slurp(root / "installer" / "launch.txt"),
            "# Written by tovin2-installer; read by the launcher (Tovin II.exe). Paths are relative to this "
            "checkout.\nexe=port/out/build/install/road.exe\ncwd=port\n");
  EXPECT_FALSE(fs::exists(root / "port" / "config" / "obsolete.txt"));
  EXPECT_TRUE(fs::exists(root / "port" / "generated" / "road_recomp.0.cpp"));
  const auto played = play();
  EXPECT_EQ(played.out, kPlayed) << played.err;
  EXPECT_EQ(played.code, 42u) << played.err;

  // Installed again: the generated files match, so nothing is regenerated,
  // and the build has nothing new to compile.
  const auto second = install({"--build-jobs", "2"});
  ASSERT_EQ(second.code, 0u) << second.out << second.err;
  EXPECT_TRUE(has(second.out, "    All 3 generated files already match the port's patch set.\n")) << second.out;
  EXPECT_TRUE(has(second.out, kSkipped)) << second.out;
  EXPECT_FALSE(has(second.out, "==> [1/3]")) << second.out;
  const std::string log = slurp(root / "port" / "out" / "build" / "install.log");
  EXPECT_FALSE(has(log, "Building CXX object")) << log;

  // --regen runs the whole pipeline again; its last step fails once here,
  // which interrupts the install after the steps before it.
  std::ofstream(root / ".installer" / "work" / "fail-once") << "";
  const auto interrupted = install({"--regen", "--build-jobs", "2"});
  EXPECT_EQ(interrupted.code, 1u);
  EXPECT_FALSE(has(interrupted.out, "(already done)")) << interrupted.out;
  EXPECT_TRUE(has(interrupted.err, "\nERROR: step 'finish' failed: command failed (1): ")) << interrupted.err;
  EXPECT_TRUE(has(slurp(root / "port" / "config" / "port_config.h"), "as generated"));

  // The next install resumes at that step.
  const auto resumed = install({"--build-jobs", "2"});
  ASSERT_EQ(resumed.code, 0u) << resumed.out << resumed.err;
  EXPECT_TRUE(has(resumed.out, "    [1/3] Recompiling the game's code (already done)\n"
                               "    [2/3] Writing the port's configuration (already done)\n"
                               "\n==> [3/3] finish\n"))
      << resumed.out;
  EXPECT_TRUE(has(resumed.out, "    1 file(s) already right, 1 patched, 0 created, 1 removed\n")) << resumed.out;
  EXPECT_EQ(play().out, kPlayed);
}

}  // namespace
}  // namespace installer

#endif
