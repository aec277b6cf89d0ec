/*
 * Deletes real trees in a temporary folder and checks both what is gone and what must survive. The
 * first test covers ordinary files and folders, the second links, where only the link may go and
 * its target has to keep its content. Success is reported for a missing path as well, so callers
 * may remove without looking first.
 */
#include <gtest/gtest.h>

#include "game_test_support.h"
#include "test_support.h"
#include "util/remove_tree.h"

namespace installer {
namespace {

using test::slurp;

class RemoveTree : public test::TempDirTest {};

TEST_F(RemoveTree, RemovesAFolderWithEverythingBelowIt) {
  write("tree/a.txt", "a");
  write("tree/deep/er/b.txt", "b");
  write("tree/empty/.keep", "");
  // Holds no file at all, so it disappears only if folders are removed in their own right.
  fs::create_directories(dir / "tree/empty folder");
  ASSERT_TRUE(remove_tree(dir / "tree")) << "the tree stays";
  EXPECT_FALSE(fs::exists(dir / "tree"));

  // A file, and nothing at all.
  write("file.txt", "x");
  EXPECT_TRUE(remove_tree(dir / "file.txt"));
  EXPECT_FALSE(fs::exists(dir / "file.txt"));
  EXPECT_TRUE(remove_tree(dir / "nothing"));
}

TEST_F(RemoveTree, RemovesLinksAndNeverWhatTheyLeadTo) {
  if (test::running_under_wine()) GTEST_SKIP() << "wine makes no links";
  write("game/default.xex", "the player's game");
  write("game/data/level.bin", "level");
  write("tree/port/a.txt", "a");
  ASSERT_TRUE(test::make_folder_symlink(dir / "game", dir / "tree/game"));
  ASSERT_TRUE(test::make_folder_symlink(dir / "game", dir / "tree/port/deeper link"));
  fs::create_symlink(dir / "game/default.xex", dir / "tree/file link");
  // Its target does not exist; a removal that followed links would find nothing here and leave the
  // link behind, which would keep the tree from going.
  fs::create_directory_symlink(dir / "gone", dir / "tree/dangling");

  ASSERT_TRUE(remove_tree(dir / "tree"));
  // symlink_status looks at the entry itself, whereas a plain exists would follow a link left in
  // this place.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  EXPECT_EQ(slurp(dir / "game/default.xex"), "the player's game");
  EXPECT_EQ(slurp(dir / "game/data/level.bin"), "level");

  // A tree that is itself a link goes as a link.
  ASSERT_TRUE(test::make_folder_symlink(dir / "game", dir / "linked tree"));
  ASSERT_TRUE(remove_tree(dir / "linked tree"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "linked tree")));
  EXPECT_EQ(slurp(dir / "game/data/level.bin"), "level");
}

}  // namespace
}  // namespace installer
