/*
 * Tests the link that makes the game folder appear inside the checkout, and the bytes that
 * describe such a link to Windows as a junction. The byte tests compare a pure function with data
 * built by hand. The others work in a scratch tree, with root as the checkout and games/one and
 * games/two as targets, and check that only links are replaced or removed while real files and
 * folders stay. Wine cannot create the links, so there the tests that need them are skipped or
 * expect the failure.
 */
#include <gtest/gtest.h>

#include "game_test_support.h"
#include "pipeline/game_link.h"
#include "platform/junction_data.h"
#include "platform/platform.h"
#include "test_support.h"
#include "util/files.h"

namespace installer {
namespace {

using test::printed;

// The mount-point data, written out by hand: tag, data length, reserved,
// the two names' offsets and lengths, then both names with terminators.
std::string expected_reparse_data(std::u16string_view substitute, std::u16string_view print) {
  std::string out;
  // Appends a 16-bit value with its low byte first.
  const auto put16 = [&out](size_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  // The explicit length keeps the two zero bytes, at which a plain C string would end.
  out += std::string("\x03\x00\x00\xA0", 4);
  // Counts the bytes after the reserved field: four 16-bit fields, then both names with their
  // terminators. For C:\a the names have 8 and 4 characters, so 8 + 16 + 2 + 8 + 2 = 36.
  put16(8 + substitute.size() * 2 + 2 + print.size() * 2 + 2);
  put16(0);
  put16(0);
  put16(substitute.size() * 2);
  // The second name starts after the first one's terminator, which the length fields leave out.
  put16(substitute.size() * 2 + 2);
  put16(print.size() * 2);
  for (const char16_t c : substitute) put16(c);
  put16(0);
  for (const char16_t c : print) put16(c);
  put16(0);
  return out;
}

TEST(JunctionData, NamesTheTargetWithoutACommandLine) {
  // Names that a command line would read as operators or variables are
  // plain characters here.
  EXPECT_EQ(platform::mount_point_reparse_data(u"D:\\R&D\\100%game"),
            expected_reparse_data(u"\\??\\D:\\R&D\\100%game", u"D:\\R&D\\100%game"));
  EXPECT_EQ(platform::mount_point_reparse_data(u"\\\\?\\C:/games/tovin"),
            expected_reparse_data(u"\\??\\C:\\games\\tovin", u"C:\\games\\tovin"));
  EXPECT_EQ(platform::mount_point_reparse_data(u"\\\\server\\share\\tovin"),
            expected_reparse_data(u"\\??\\UNC\\server\\share\\tovin", u"\\\\server\\share\\tovin"));
  EXPECT_EQ(platform::mount_point_reparse_data(u"\\\\?\\UNC\\server\\share"),
            expected_reparse_data(u"\\??\\UNC\\server\\share", u"\\\\server\\share"));
  // None of these is a full path: a relative one, one relative to a drive's current folder, one
  // without a drive, and an empty one.
  for (const std::u16string_view refused : {u"games\\tovin", u"C:games", u"\\games", u""}) {
    EXPECT_FALSE(platform::mount_point_reparse_data(refused)) << std::string(refused.begin(), refused.end());
  }
  // 16 KiB at most, header included.
  const std::u16string long_target = u"C:\\" + std::u16string(4090, u'a');
  // With 4085 characters the names take 8180 and 8172 bytes; 16 bytes of fields bring the total to
  // 16368, below 16384. The full 4093 characters give 16400.
  EXPECT_TRUE(platform::mount_point_reparse_data(long_target.substr(0, 4085)));
  EXPECT_FALSE(platform::mount_point_reparse_data(long_target));
}

class GameLink : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directories(dir / "checkout");
    fs::create_directories(dir / "games/one/data");
    fs::create_directories(dir / "games/two/data");
    root = full_path(dir / "checkout");
  }

  // False both for a missing entry and for a real file or folder.
  bool is_link(const fs::path& path) {
    const auto status = platform::link_status(path);
    return status && status->kind == platform::EntryKind::link;
  }

  fs::path root;
};

TEST_F(GameLink, TheGameFolderItselfOrARealFolderAreLeftAlone) {
  // A disc image copied into the link folder: nothing to do.
  fs::create_directories(root / "game/data");
  Result<> linked;
  // The separator at the end must not make the folder look different from the link's own place.
  EXPECT_EQ(printed([&] { linked = link_game_folder(root, "game", root / "game/"); }), "");
  EXPECT_TRUE(linked);

  const fs::path target = full_path(dir / "games/one");
  EXPECT_EQ(link_game_folder(root, "game", target).error(),
            path_text(root / "game") + " already exists and is not your game folder (" + path_text(target) +
                ").\n    Move it away or point --game at it.");
  test::TempDirTest::write("checkout/file", "x");
  EXPECT_TRUE(link_game_folder(root, "file", target).error().starts_with(path_text(root / "file") + " already"));
  EXPECT_TRUE(fs::is_directory(root / "game/data"));

  // A '..' could put the link outside the checkout, so the path is refused.
  EXPECT_EQ(link_game_folder(root, "../outside", target).error(),
            "refusing the relative path '../outside': '..' component");
}

TEST_F(GameLink, LinksReplacesAndRemoves) {
  const fs::path one = full_path(dir / "games/one");
  const fs::path two = full_path(dir / "games/two");
  Result<> linked;
  if (test::running_under_wine()) {
    // Wine refuses the reparse point; the folder made for it goes again.
    printed([&] { linked = link_game_folder(root, "game", one); });
    ASSERT_FALSE(linked);
    EXPECT_TRUE(linked.error().starts_with("creating the game folder junction: ")) << linked.error();
    // A folder left behind would make the next attempt fail, since a real folder in the link's
    // place is refused.
    EXPECT_FALSE(platform::link_status(root / "game"));
    GTEST_SKIP() << "wine makes no junctions";
  }
  EXPECT_EQ(printed([&] { linked = link_game_folder(root, "game", one); }),
            "    Linking " + path_text(root / "game") + " -> " + path_text(one) + "\n");
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_TRUE(is_link(root / "game"));
  EXPECT_TRUE(fs::is_directory(root / "game/data"));

  // Again: already the link, nothing printed; another folder replaces it.
  EXPECT_EQ(printed([&] { linked = link_game_folder(root, "game", dir / "games/one/"); }), "");
  EXPECT_TRUE(linked);
  EXPECT_EQ(printed([&] { linked = link_game_folder(root, "game", two); }),
            "    Linking " + path_text(root / "game") + " -> " + path_text(two) + "\n");
  ASSERT_TRUE(linked) << linked.error();
  // Full_path resolves the link, so this compares where it leads.
  EXPECT_EQ(full_path(root / "game"), two);

  // A link that leads nowhere is replaced as well.
  fs::remove_all(dir / "games/two");
  // A check that follows the link would find nothing here, although the name is still taken.
  ASSERT_TRUE(printed([&] { linked = link_game_folder(root, "game", one); }).starts_with("    Linking"));
  EXPECT_TRUE(linked);
  EXPECT_EQ(full_path(root / "game"), one);

  // Removing the link leaves the game and its files.
  ASSERT_TRUE(remove_link(root / "game"));
  EXPECT_FALSE(platform::link_status(root / "game"));
  // Deleting recursively through the link would have emptied the game folder.
  EXPECT_TRUE(fs::is_directory(one / "data"));
  const auto again = remove_link(root / "game");
  EXPECT_TRUE(again.error().starts_with("removing link " + path_text(root / "game") + ": ")) << again.error();
}

TEST_F(GameLink, NeverLinksThroughALinkBelowTheRoot) {
  if (test::running_under_wine()) GTEST_SKIP() << "wine makes no links";
  fs::create_directories(dir / "elsewhere");
  ASSERT_TRUE(test::make_folder_symlink(dir / "elsewhere", root / "sub"));
  EXPECT_EQ(link_game_folder(root, "sub/game", dir / "games/one").error(),
            path_text(root / "sub") + " is a link or junction; refusing to write through it");
  // The refusal comes before anything is created behind the link.
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  // A parent folder that does not exist yet is created as a real one.
  ASSERT_TRUE(printed([&] { EXPECT_TRUE(link_game_folder(root, "deeper/game", dir / "games/one")); }).size() > 0);
  EXPECT_TRUE(fs::is_directory(root / "deeper/game/data"));
}

}  // namespace
}  // namespace installer
