// The update of an installed checkout through the installer program, its
// rebuild being the install flow (stand-ins for Python and the build tools,
// the stand-in for GitHub).
#include <gtest/gtest.h>

#include "diff/diff.h"
#include "game_test_support.h"
#include "hash/hash.h"
#include "install_fixture.h"
#include "update/fake_github.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {
namespace {

// The text the unpack step copies out of the game. The two texts below are what the port's patches
// make of it, so the checkout shows which patch was applied.
constexpr std::string_view kSource = "generated from the game\n";
constexpr std::string_view kFirst = "generated from the game\nthe port's first edit\n";
constexpr std::string_view kSecond = "generated from the game\nthe port's second edit\n";

class UpdateAndRebuild : public test::UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    game = test::running_under_wine() ? root / "game" : dir / "game";
    test::make_game(game, 0x425207D3, 0x5A3E91C2, kSource);
    python = test::stand_in_python(dir / "python");
    vs = test::stand_in_visual_studio(dir, "-S *\tprint configured\\n\n--build *\ttouch " +
                                               path_text(root / "port" / "out" / "install" / "game.exe") + "\n");
    files = {{"installer/tovin2-installer.toml", std::string(kManifest)}};
    // Must come before the loop below, which writes the lock and the patch into the checkout along
    // with the manifest.
    edit(kFirst);
    for (const auto& [path, text] : files) put(path, text);
  }

  static constexpr std::string_view kManifest =
      "[game]\ntitle = 'Tovin II'\nlink_name = 'game'\n[layout]\nport = 'port'\ntoolkit = 'toolkit'\n[python]\n"
      "[generated]\ninclude = ['port/gen/']\n"
      "[build]\nconfigure = ['{cmake}', '-S', '{port}']\ncompile = ['{cmake}', '--build', '{port}']\n"
      "exe = '{port}/out/install/game.exe'\n[launch]\nname = 'Play Tovin II'\n[update]\nrepo = 'o/n'\n"
      "[[step]]\nid = 'unpack'\nbuiltin = 'copy'\nargs = ['{game}/data/source.txt', '{port}/gen/a.txt']\n";

  // The port's published patch set, with its edit of the generated file.
  void edit(std::string_view final_text) {
    // The lock line gives the hash of the file as generated, then the hash after patching. Both
    // must agree with the patch written next, so the two are always changed together.
    files["installer/generated.lock"] = "file " + sha256_hex(kSource) + " " + sha256_hex(final_text) + " port/gen/a.txt\n";
    files["installer/patches/port/gen/a.txt.patch"] = unified_diff(kSource, final_text, "port/gen/a.txt", 3).text;
  }

  test::Captured installer(std::vector<ProcessArg> args) const {
    args.insert(args.end(), {"--python", ProcessArg(path_text(python))});
    return test::run_installer(std::move(args), root, vs.env);
  }

  fs::path game;
  fs::path python;
  test::StandInVisualStudio vs;
  test::RepoFiles files;
};

TEST_F(UpdateAndRebuild, TheUpdateRegeneratesWhatThePortsNewPatchesNeed) {
  const auto installed = installer({"install", "--game", ProcessArg(path_text(game))});
  ASSERT_EQ(installed.code, 0u) << installed.out << installed.err;
  EXPECT_EQ(read("port/gen/a.txt"), kFirst);

  // The map changes and the checkout does not, so the new lock and patch reach the checkout
  // through the update.
  edit(kSecond);
  const std::string commit = github->publish(files);
  // No --game is given: the rebuild has to find the game folder from what the install left behind.
  const auto updated = installer({"update"});
  ASSERT_EQ(updated.code, 0u) << updated.out << updated.err;
  const std::string version = commit.substr(0, 10);
  const std::string out = updated.out;
  // True when second appears somewhere after first begins; text in between is allowed, which
  // leaves room for output the test does not pin down.
  const auto after = [&](std::string_view first, std::string_view second) {
    const size_t at = out.find(first);
    return at != std::string::npos && out.find(second, at) != std::string::npos;
  };
  // The installer's own heading directly after the update's message shows that the rebuild runs
  // the whole install flow, and the unpack step shows that it regenerates.
  EXPECT_TRUE(after("    Files updated to version " + version + ".\n"
                    "    The port's patches changed: the game code is regenerated from your files (a few minutes).\n"
                    "Tovin II PC port installer\n",
                    "\n==> [1/1] unpack\n"))
      << out;
  // The one generated file went from the first edit to the second, so 0 of 1 is unchanged.
  EXPECT_TRUE(after("    0 of 1 generated file(s) unchanged by this update (they will not be recompiled)\n",
                    "\n==> Done\n"))
      << out;
  EXPECT_TRUE(out.ends_with("    Updated to version " + version + ".\n")) << out;
  EXPECT_EQ(read("port/gen/a.txt"), kSecond);
  EXPECT_FALSE(fs::exists(root / ".installer" / "update.pending"));
}

}  // namespace
}  // namespace installer
