/*
 * Tests the check made before writing: target_below joins a relative path from a file to the root
 * and refuses to leave it, while check_write_target judges a path that is already complete. Both
 * refuse a link found between the root and the target, and report refusals as error text.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "util/text.h"
#include "util/write_guard.h"

namespace installer {
namespace {

class WriteGuard : public test::TempDirTest {};

TEST_F(WriteGuard, RelativePathsFromFilesStayBelowTheRoot) {
  const fs::path root = dir / "root";
  fs::create_directories(root / "sub");
  // Neither "new" nor the file exists yet, so missing parts are no obstacle.
  EXPECT_EQ(target_below(root, "sub/new/file.txt").value(), root / "sub" / "new" / "file.txt");
  EXPECT_TRUE(target_below(root, "../x").error().starts_with("refusing the relative path '../x'"));
  // A path the caller formed itself may lie anywhere; only links below
  // the root are refused on the way to it.
  EXPECT_TRUE(check_write_target(root, root / "sub" / "x.txt").has_value());
  EXPECT_TRUE(check_write_target(root, root).has_value());
  EXPECT_TRUE(check_write_target(root, dir / "x.txt").has_value());
  // Shares the letters of the root's name without lying below it.
  EXPECT_TRUE(check_write_target(root, dir / "rootless" / "x").has_value());
}

TEST_F(WriteGuard, RefusesLinksBelowTheRoot) {
  const fs::path root = dir / "root";
  fs::create_directories(root / "real");
  fs::create_directories(dir / "game");
  std::error_code ec;
  fs::create_directory_symlink(dir / "game", root / "game", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  // The target file does not exist, yet the link must still be refused, since writing through it
  // would create the file in the other folder.
  fs::create_symlink(dir / "game" / "f.txt", root / "real" / "f.txt", ec);

  // The message names both the wanted file and the first link on the way, though nothing exists
  // behind that link.
  const std::string through = target_below(root, "game/data/x.bin").error();
  EXPECT_EQ(through, "refusing to change " + path_text(root / "game" / "data" / "x.bin") + ": " +
                         path_text(root / "game") + " is a link or junction");
  EXPECT_FALSE(target_below(root, "real/f.txt").has_value());
  EXPECT_FALSE(check_write_target(root, root / "game" / "x").has_value());
  EXPECT_TRUE(target_below(root, "real/g.txt").has_value());
  // The root itself may be reached through a link.
  fs::create_directory_symlink(root, dir / "alias", ec);
  EXPECT_TRUE(target_below(dir / "alias", "real/g.txt").has_value());
}

}  // namespace
}  // namespace installer
