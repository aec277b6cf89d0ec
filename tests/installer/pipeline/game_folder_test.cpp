/*
 * Tests the search for a game folder, which starts at a given path and climbs through its
 * ancestors, trying each folder and then its "extracted" subfolder. The first default.xex that is
 * a file ends the search: its folder must also hold data, and its header must be readable, or the
 * result is an error. The tests build small game copies with game() and compare full paths.
 */
#include <gtest/gtest.h>

#include "description.h"
#include "pipeline/game_folder.h"
#include "test_support.h"
#include "util/files.h"

namespace installer {
namespace {

class GameFolder : public test::TempDirTest {
 protected:
  // A game copy below the scratch folder: default.xex and data.
  fs::path game(std::string_view rel, uint32_t title = 0x425207D3) {
    // The version is packed: 0x20045003 splits into 2, 0, 0x0450 (1104) and 0x03, which reads back
    // as 2.0.1104.3.
    write(std::string(rel) + "/default.xex", xdvdfs_image::xex_header(title, 0x5A3E91C2, 0x20045003, 1, 1));
    fs::create_directories(dir / text_path(rel) / "data");
    return full_path(dir / text_path(rel));
  }
};

TEST_F(GameFolder, FindsTheGameInOrAboveTheStart) {
  const fs::path copy = game("disc");
  const struct {
    fs::path start;
    fs::path found;
  } cases[] = {
      {dir / "disc", copy},
      {dir / "disc" / "default.xex", copy},
      {dir / "disc" / "data", copy},
  };
  for (const auto& c : cases) {
    const auto located = find_game_folder(c.start);
    ASSERT_TRUE(located) << located.error();
    EXPECT_EQ(located->folder, c.found) << c.start;
    EXPECT_EQ(located->xex, c.found / "default.xex");
    EXPECT_EQ(located->info.title_id, "425207D3");
    EXPECT_EQ(located->info.version, "2.0.1104.3");
  }

  // A folder's "extracted" subfolder is tried right after the folder.
  const fs::path extracted = game("checkout/extracted");
  fs::create_directories(dir / "checkout/tools/x");
  EXPECT_EQ(find_game_folder(dir / "checkout")->folder, extracted);
  EXPECT_EQ(find_game_folder(dir / "checkout/tools/x")->folder, extracted);
}

TEST_F(GameFolder, SearchesFourFoldersAtMost) {
  const fs::path copy = game("top");
  fs::create_directories(dir / "top/1/2/3/4");
  // The folders 3, 2, 1 and top make four, so the copy is just within reach.
  EXPECT_EQ(find_game_folder(dir / "top/1/2/3")->folder, copy);
  // A start that does not exist, written with a separator at its end, has
  // the same ancestors as without it.
  const auto trailing = find_game_folder(dir / "top/1/2/missing" / "");
  ASSERT_TRUE(trailing) << trailing.error();
  EXPECT_EQ(trailing->folder, copy);
  const fs::path deep = full_path(dir / "top/1/2/3/4");
  // One level deeper the search ends at folder 1, just below the copy.
  EXPECT_EQ(find_game_folder(deep).error(),
            "could not find default.xex in or above " + path_text(deep) +
                ".\n    Point the installer at the folder with your extracted disc (the one that contains "
                "default.xex and data), or use the disc image (.iso) itself.");
}

TEST_F(GameFolder, AnExecutableWithoutDataStopsTheSearch) {
  game("whole");
  write("whole/sub/default.xex", "XEX2");
  const fs::path sub = full_path(dir / "whole/sub");
  // The parent folder is a complete game, so climbing on would have succeeded. The missing data
  // folder is reported before the bad header.
  EXPECT_EQ(find_game_folder(sub).error(),
            path_text(sub) + " has default.xex but no data folder; copy the whole disc, not just the executable");

  fs::create_directories(sub / "data");
  EXPECT_EQ(find_game_folder(sub).error(),
            path_text(sub / "default.xex") + " is not an Xbox 360 executable (no XEX2 header with a title ID)");
  // A folder named default.xex is no executable.
  fs::create_directories(dir / "odd/default.xex");
  fs::create_directories(dir / "odd/data");
  EXPECT_TRUE(find_game_folder(dir / "odd").error().starts_with("could not find default.xex in or above "));
}

}  // namespace
}  // namespace installer
