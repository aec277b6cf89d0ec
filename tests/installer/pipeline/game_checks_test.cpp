/*
 * Tests the two checks made on a located game: whether its title ID is one the port accepts, and
 * whether its default.xex has an expected SHA-256. Port() puts the accepted IDs and the force flag
 * into a context; the hashes come from that context's manifest or from a separate patch set. Both
 * checks print as they work and return a Result, so a test runs them in a lambda under printed(),
 * which yields the text while the Result lands in an outer variable. Force turns a mismatch into
 * success with a printed warning.
 */
#include <gtest/gtest.h>

#include "game_test_support.h"
#include "hash/hash.h"
#include "pipeline/game_checks.h"
#include "test_support.h"

namespace installer {
namespace {

using test::printed;

// Nothing here creates /games/tovin, so the title check has to pass or fail on this record alone.
LocatedGame dump(std::string title_id) {
  return {"/games/tovin", "/games/tovin/default.xex", {std::move(title_id), "5A3E91C2", "2.0.1104.3", 1, 1}};
}

InstallerContext port(std::vector<std::string> ids, bool force = false) {
  GameInfo game;
  game.title = "Tovin II";
  game.title_ids = std::move(ids);
  InstallerOptions options;
  options.force = force;
  return test::game_context("/checkout", game, options);
}

TEST(CheckTitleId, PrintsTheGameThenAcceptsAListedOrAnyTitle) {
  const std::string game_line = "    Game: Tovin II [425207D3], media 5A3E91C2, version 2.0.1104.3 at " +
                                path_text(fs::path("/games/tovin")) + "\n";
  // An empty list accepts any title. In the second list the match stands last, so comparing only
  // the first entry would fail.
  for (const auto& ids : {std::vector<std::string>{}, std::vector<std::string>{"425207D4", "425207D3"}}) {
    Result<> checked;
    EXPECT_EQ(printed([&] { checked = check_title_id(port(ids), dump("425207D3")); }), game_line);
    EXPECT_TRUE(checked);
  }
  // The edition table names known titles only, and compares exactly.
  EXPECT_EQ(printed([&] { (void)check_title_id(port({}), dump("425207d3")); }).substr(0, 20),
            "    Game: 425207d3 [");
}

TEST(CheckTitleId, AMismatchFailsUnlessForced) {
  Result<> checked;
  const std::string out = printed([&] { checked = check_title_id(port({"425207D3", "425207D4"}), dump("425207D5")); });
  // The port's name is the manifest's title, while the dump's name is looked up by its ID:
  // 425207D5 gives "Tovin II (Japan)".
  EXPECT_EQ(checked.error(),
            "this port is for Tovin II (425207D3, 425207D4), but the dump is Tovin II (Japan) [425207D5]. (--force "
            "tries anyway; it will almost certainly fail.)");
  EXPECT_TRUE(out.starts_with("    Game: Tovin II (Japan) [425207D5]")) << out;

  // DEADBEEF has no known title, so the ID stands in for the name as well.
  const std::string forced = printed([&] { checked = check_title_id(port({"425207D3"}, true), dump("DEADBEEF")); });
  EXPECT_TRUE(checked);
  EXPECT_TRUE(forced.ends_with("\n    WARNING: this port is for Tovin II (425207D3), but the dump is DEADBEEF "
                               "[DEADBEEF]\n"))
      << forced;
}

class CheckXexVersion : public test::TempDirTest {
 protected:
  InstallerContext with_hashes(std::vector<std::string> hashes, bool force = false) {
    InstallerContext context = port({}, force);
    context.manifest.game.xex_sha256 = std::move(hashes);
    return context;
  }
};

TEST_F(CheckXexVersion, AcceptsTheManifestsOrThePatchSetsHash) {
  const fs::path xex = write("default.xex", "the executable");
  const std::string hash = sha256_hex("the executable");
  const std::string other(64, 'a');
  PatchSet with_xex;
  with_xex.xex = hash;
  const PatchSet without_xex;
  // With no hash on either side any executable passes. Otherwise one match in either source is
  // enough, even when the manifest lists only a different hash.
  const struct {
    std::vector<std::string> manifest;
    const PatchSet* patch_set;
  } accepted[] = {
      {{}, nullptr}, {{}, &without_xex}, {{other, hash}, nullptr}, {{other}, &with_xex}, {{}, &with_xex},
  };
  for (const auto& c : accepted) {
    Result<std::string> checked;
    EXPECT_EQ(printed([&] { checked = check_xex_version(with_hashes(c.manifest), xex, c.patch_set); }),
              "    default.xex sha256 " + hash + "\n");
    EXPECT_EQ(checked.value_or("failed"), hash);
  }
}

TEST_F(CheckXexVersion, AnotherExecutableFailsUnlessForced) {
  const fs::path xex = write("default.xex", "a title update");
  const std::string expected =
      "this default.xex is not the version the port was made from (expected Tovin II, title 425207D3, media "
      "5A3E91C2: the executable on the game disc)";
  PatchSet patch_set;
  patch_set.xex = std::string(64, 'b');
  Result<std::string> checked;
  printed([&] { checked = check_xex_version(with_hashes({std::string(64, 'a')}), xex, &patch_set); });
  EXPECT_EQ(checked.error(), expected +
                                 ".\n    Copy default.xex from the disc again (title updates replace it). --force "
                                 "tries anyway; expect the patch step to fail.");

  // The patch set's hash alone makes this a mismatch. Forcing still returns the hash of the file
  // itself, not the expected one.
  const std::string out = printed([&] { checked = check_xex_version(with_hashes({}, true), xex, &patch_set); });
  EXPECT_EQ(checked.value_or("failed"), sha256_hex("a title update"));
  EXPECT_TRUE(out.ends_with("\n    WARNING: " + expected + "\n")) << out;

  // An executable that cannot be read is never forced.
  const auto missing = check_xex_version(with_hashes({}, true), dir / "missing.xex", nullptr);
  EXPECT_FALSE(missing);
  // Code 2 means "file not found" on both POSIX and Windows, so one text fits both.
  EXPECT_TRUE(missing.error().ends_with(" (os error 2)")) << missing.error();
}

}  // namespace
}  // namespace installer
