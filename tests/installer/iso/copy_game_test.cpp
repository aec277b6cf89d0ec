/*
 * Checks copy_game_from_disc against disc images written into a temporary folder. A call reads the
 * image, copies its files into a folder below root and returns that folder with the game's
 * details; a marker file there records which image the copy came from. Later calls compare that
 * marker before copying, so the tests call the function again on the same folder and look at the
 * printed text, the marker and the copied files. Failed calls must return their error and leave no
 * marker.
 */
#include <gtest/gtest.h>

#include "game_test_support.h"
#include "iso/copy_game.h"
#include "iso/hand_image.h"
#include "test_support.h"
#include "util/files.h"

namespace installer {
namespace {

using test::printed;

class CopyGame : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    root = full_path(dir) / "checkout";
    fs::create_directories(root / "installer");
    image = test::make_image(dir / "disc.iso", test::image_description("game_disc.desc"));
  }

  // Without a link name the copy goes to root/extracted; with "game" it goes to root/game.
  InstallerContext context(std::optional<std::string> link_name = std::nullopt) {
    GameInfo game;
    game.title = "Tovin II";
    game.link_name = std::move(link_name);
    return test::game_context(root, game);
  }

  fs::path root;
  fs::path image;
};

TEST_F(CopyGame, CopiesOnceThenFindsTheCopy) {
  Result<LocatedGame> game;
  const std::string first = printed([&] { game = copy_game_from_disc(context(), image); });
  ASSERT_TRUE(game) << game.error();
  EXPECT_EQ(game->folder, full_path(root / "extracted"));
  EXPECT_EQ(game->info.title_id, "425207D3");
  EXPECT_TRUE(first.starts_with("\n==> Copying the game from your disc image\n    Disc: ")) << first;
  EXPECT_TRUE(first.ends_with("    Extracted to " + path_text(root / "extracted") + "\n")) << first;
  const std::string stamp = path_text(image) + "|" + std::to_string(fs::file_size(image));
  EXPECT_EQ(test::slurp(root / "extracted/.copied-from-disc-image"), stamp);

  // A deleted file stays missing after the next call, because the marker alone decides that the
  // copy is complete; the files are not checked again.
  fs::remove(root / "extracted/data/level1.pak");
  EXPECT_EQ(printed([&] { game = copy_game_from_disc(context(), image); }),
            "    The game files were already copied from this disc image.\n");
  ASSERT_TRUE(game);
  EXPECT_FALSE(fs::exists(root / "extracted/data/level1.pak"));

  // Another way of writing the image's path copies again, and completes the
  // copy.
  const fs::path respelled = image.parent_path() / "." / image.filename();
  const std::string again = printed([&] { game = copy_game_from_disc(context(), respelled); });
  EXPECT_TRUE(again.starts_with("\n==> Copying")) << again;
  EXPECT_TRUE(fs::exists(root / "extracted/data/level1.pak"));
  // The marker holds the path as the caller wrote it and is compared as text, so the added "."
  // counts as a different image though the size is equal.
  EXPECT_EQ(test::slurp(root / "extracted/.copied-from-disc-image"),
            path_text(respelled) + "|" + std::to_string(fs::file_size(image)));
}

TEST_F(CopyGame, CopiesAnImageOfAnotherWriter) {
  const test::ForeignDisc disc = test::foreign_game_disc();
  const fs::path foreign = dir / "foreign.iso";
  test::write_hand_image(foreign, disc.image);
  Result<LocatedGame> game;
  printed([&] { game = copy_game_from_disc(context("game"), foreign); });
  ASSERT_TRUE(game) << game.error();
  EXPECT_EQ(game->folder, full_path(root / "game"));
  EXPECT_EQ(game->info.media_id, "5A3E91C2");
  EXPECT_EQ(game->info.version, "2.0.1104.3");
  for (const auto& [path, bytes] : disc.tree) {
    // Folders are in the tree too, with a mark in place of bytes, and cannot be read as files.
    if (bytes != test::kFolderMark) {
      EXPECT_EQ(test::slurp(root / "game" / text_path(path)), bytes) << path;
    }
  }
  EXPECT_FALSE(fs::exists(root / "game/$SYSTEMUPDATE"));
  EXPECT_EQ(printed([&] { game = copy_game_from_disc(context("game"), foreign); }),
            "    The game files were already copied from this disc image.\n");
}

TEST_F(CopyGame, FailuresLeaveNoMarker) {
  const auto missing = copy_game_from_disc(context("game"), dir / "missing.iso");
  EXPECT_TRUE(missing.error().starts_with("reading " + path_text(dir / "missing.iso") + ": ")) << missing.error();

  // Sector 0x7FFFFFFF times 2048 bytes is almost 4 TiB, far past the end of this small image.
  const fs::path damaged = test::make_image(dir / "damaged.iso", test::image_description("game_disc.desc") +
                                                                     "set media/intro.wmv sector 0x7FFFFFFF\n");
  Result<LocatedGame> game;
  printed([&] { game = copy_game_from_disc(context("game"), damaged); });
  EXPECT_EQ(game.error(), "the disc image is truncated (media/intro.wmv lies past its end)");
  // With a marker here, the next call would take the broken copy for a finished one.
  EXPECT_FALSE(fs::exists(root / "game/.copied-from-disc-image"));

  EXPECT_EQ(copy_game_from_disc(context("../x"), image).error(), "refusing the relative path '../x': '..' component");
}

TEST_F(CopyGame, NeverCopiesIntoALinkedGameFolder) {
  if (test::running_under_wine()) GTEST_SKIP() << "wine makes no links";
  fs::create_directories(dir / "players_game/data");
  ASSERT_TRUE(test::make_folder_symlink(dir / "players_game", root / "game"));
  EXPECT_EQ(copy_game_from_disc(context("game"), image).error(),
            path_text(root / "game") +
                " is a link to another folder; remove it (or pass --game) before copying a disc image here");
  // One entry, the data folder made above, means nothing was written through the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "players_game"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace installer
