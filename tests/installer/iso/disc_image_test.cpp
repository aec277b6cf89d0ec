/*
 * Checks how find_xdvdfs_volume turns a disc image into a list of files and folders, and how
 * read_disc_file_head reads the start of a listed file. Images are built from short text
 * descriptions, and extra lines appended to a description move the volume or damage an entry. The
 * listing gives each file's offset and size in the image, which the head reads then use. Expected
 * lists are compared in order, so a change in the order of the walk fails these tests just as a
 * missing name does.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "description.h"
#include "game_test_support.h"
#include "iso/disc_image.h"
#include "test_support.h"

namespace installer {
namespace {

using test::image_description;
using test::make_image;

std::vector<std::string> paths(const DiscImage& image) {
  std::vector<std::string> out;
  for (const DiscFile& file : image.files) out.push_back(file.path);
  return out;
}

// Within a folder the order follows the table's tree, not the alphabet: data/maps gives b.map,
// then its right side c.map, then its left side a.map. Files of a subfolder come before those of
// the parent's next subfolder, so data/maps is finished before $SystemUpdate starts.
const std::vector<std::string> kGameFiles = {
    "default.xex",     "media/intro.wmv", "data/level1.pak",      "data/empty.bin",          "data/maps/b.map",
    "data/maps/c.map", "data/maps/a.map", "$SystemUpdate/su.bin", "$SystemUpdate/sub/x.bin",
};
// A folder is recorded while its parent's table is read, so media, data and $SystemUpdate all
// precede data/maps, unlike in the file list.
const std::vector<std::string> kGameFolders = {
    "media", "data", "$SystemUpdate", "data/maps", "data/saves", "$SystemUpdate/sub",
};

class DiscImageTest : public test::TempDirTest {
 protected:
  // Each call writes disc.iso again, so a listing from an earlier call may no longer match the
  // file on disk.
  Result<DiscImage> open(std::string_view description) {
    return find_xdvdfs_volume(make_image(dir / "disc.iso", description));
  }
};

TEST_F(DiscImageTest, ListsEachFolderNodeThenRightThenLeftThenItsSubfolders) {
  auto image = open(image_description("game_disc.desc"));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(paths(*image), kGameFiles);
  EXPECT_EQ(image->folders, kGameFolders);
  EXPECT_EQ(image->partition, 0u);
  EXPECT_EQ(image->size, fs::file_size(dir / "disc.iso"));
  for (const DiscFile& file : image->files) {
    // Files start on a 2048-byte sector counted from the partition, not from the start of the
    // image.
    EXPECT_EQ((file.offset - image->partition) % 2048, 0u) << file.path;
    EXPECT_LE(file.offset + file.size, image->size) << file.path;
  }
  const auto head = read_disc_file_head(*image, image->files[2], 100);
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(*head, xdvdfs_image::pattern_bytes("data/level1.pak", 0, 100));
  // c.map holds one byte, so asking for 100 returns one byte and no error.
  const auto whole = read_disc_file_head(*image, image->files[5], 100);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(*whole, xdvdfs_image::pattern_bytes("data/maps/c.map", 0, 1));
}

TEST_F(DiscImageTest, FindsThePartitionAtEachOffset) {
  const std::string body = image_description("game_disc.desc");
  for (const uint64_t offset : {0xFD90000ull, 0xFDA0000ull, 0x2080000ull, 0x18300000ull, 0ull}) {
    // The same volume is written at another place in the image. The paths must not change, while
    // the head read below only gives the right bytes if the file's offset includes the partition.
    auto image = open(body + "partition " + std::to_string(offset) + "\n");
    ASSERT_TRUE(image) << offset << ": " << image.error();
    EXPECT_EQ(image->partition, offset);
    EXPECT_EQ(paths(*image), kGameFiles) << offset;
    const auto head = read_disc_file_head(*image, image->files[1], 64);
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(*head, xdvdfs_image::pattern_bytes("media/intro.wmv", 0, 64)) << offset;
  }
}

TEST_F(DiscImageTest, ASparseFileOfHundredsOfMegabytesCostsNoReading) {
  auto image = open(image_description("big_file.desc"));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->partition, 0xFD90000u);
  ASSERT_EQ(paths(*image), (std::vector<std::string>{"default.xex", "data/small.bin", "data/movie.bik"}));
  EXPECT_EQ(image->files[2].size, 400u << 20);
  const auto head = read_disc_file_head(*image, image->files[2], 1 << 16);
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(*head, std::string(1 << 16, '\0'));
  EXPECT_EQ(*read_disc_file_head(*image, image->files[1], 1 << 16),
            xdvdfs_image::pattern_bytes("data/small.bin", 0, 3000));
}

TEST_F(DiscImageTest, ImagesWithoutAVolume) {
  const fs::path short_image = dir / "short.iso";
  // The volume's mark takes 20 bytes at 65536, which leaves 7 of the 65563 bytes after it. That is
  // too few for the rest of the descriptor, so the mark alone does not make a volume.
  std::string bytes(65563, '\0');
  bytes.replace(65536, 20, "MICROSOFT*XBOX*MEDIA");
  std::ofstream(short_image, std::ios::binary) << bytes;
  const std::string not_an_image =
      " is not an Xbox 360 / Xbox disc image (no XDVDFS volume found). Use a 1:1 (Redump) or XISO image of the "
      "game disc.";
  EXPECT_EQ(find_xdvdfs_volume(short_image).error(), path_text(short_image) + not_an_image);
  const fs::path text = write("notes.txt", "hello");
  EXPECT_EQ(find_xdvdfs_volume(text).error(), path_text(text) + not_an_image);

  const auto missing = find_xdvdfs_volume(dir / "missing.iso");
  EXPECT_TRUE(missing.error().starts_with("opening " + path_text(dir / "missing.iso") + ": ")) << missing.error();

  // A volume that is found but holds only folders gives a different error from a missing volume.
  EXPECT_EQ(open("dir a\ndir b/c\n").error(), path_text(dir / "disc.iso") + " contains no files");
}

TEST_F(DiscImageTest, AFolderDeeperThan32LevelsIsListedButNotRead) {
  std::string level32;
  // Builds "d1/d2/" and so on to "d32/", the deepest folder whose table is still read.
  for (int level = 1; level <= 32; ++level) level32 += "d" + std::to_string(level) + "/";
  auto image = open("file default.xex xex 1 2 1.0.0.0\nfile " + level32 + "kept.bin size 1\nfile " + level32 +
                    "d33/lost.bin size 1\n");
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(paths(*image), (std::vector<std::string>{"default.xex", level32 + "kept.bin"}));
  // Folders d1 to d32 and the unread d33 make 33, so d33 appears in the list although lost.bin
  // does not.
  ASSERT_EQ(image->folders.size(), 33u);
  EXPECT_EQ(image->folders.back(), level32 + "d33");
}

// Damage to the game disc: each line added to its description, and what
// the listing then says.
struct Damage {
  // One or more description lines, separated by line ends and added after the whole game disc is
  // described.
  const char* change;
  const char* error;  // empty: the listing succeeds
};

TEST_F(DiscImageTest, DamagedImagesGiveTheirErrorNeverACrash) {
  // A doubled backslash here leaves one for the description's own escapes, so \\x01 puts byte 1
  // into the name. In the expected text a quote inside a path is itself escaped, as in the c"map
  // case.
  const Damage cases[] = {
      {"truncate 1", "the disc image is truncated (media/intro.wmv lies past its end)"},
      {"set data/maps/a.map sector 0x100000", "the disc image is truncated (data/maps/a.map lies past its end)"},
      {"set data/maps/a.map size 0xFFFFFFFF", "the disc image is truncated (data/maps/a.map lies past its end)"},
      {"set data sector 0xFFFFFFFF", "the disc image is truncated (a folder table lies past its end)"},
      {"set data size 0xFFFFFFFF", "the disc image is truncated (a folder table lies past its end)"},
      {"set / size 0xFFFFFFF0", "the disc image is truncated (a folder table lies past its end)"},
      {"set data/maps/b.map name \"..\"", "the disc image has an unreadable file name in \"data/maps/\""},
      {"set data/maps/b.map name \".\"", "the disc image has an unreadable file name in \"data/maps/\""},
      {"set default.xex name \"a/b\"", "the disc image has an unreadable file name in \"\""},
      {"set default.xex name \"a\\\\b\"", "the disc image has an unreadable file name in \"\""},
      {"set default.xex name \"c:x\"", "the disc image has an unreadable file name in \"\""},
      {"set data/empty.bin name \"a\\x01b\"", "the disc image has an unreadable file name in \"data/\""},
      {"set data/empty.bin name \"a\\x00b\"", "the disc image has an unreadable file name in \"data/\""},
      {"set data/empty.bin name \"\\xC3\\x28\"", "the disc image has an unreadable file name in \"data/\""},
      {"set data/maps/c.map name \"CON\"",
       "the disc image has a file name that cannot be written safely: \"data/maps/CON\" (it is a Windows device "
       "name 'CON')"},
      {"set data/maps/c.map name \"lpt1.txt\"",
       "the disc image has a file name that cannot be written safely: \"data/maps/lpt1.txt\" (it is a Windows "
       "device name 'lpt1.txt')"},
      {"set data/maps/c.map name \"c.map.\"",
       "the disc image has a file name that cannot be written safely: \"data/maps/c.map.\" (it ends with a dot)"},
      {"set data/maps/c.map name \"c.map \"",
       "the disc image has a file name that cannot be written safely: \"data/maps/c.map \" (it ends with a space)"},
      {"set data/maps/c.map name \"c?map\"",
       "the disc image has a file name that cannot be written safely: \"data/maps/c?map\" (it holds the character "
       "?)"},
      {"set data/maps/c.map name \"c\\\"map\"",
       "the disc image has a file name that cannot be written safely: \"data/maps/c\\\"map\" (it holds the "
       "character \")"},
      {"set data/maps/c.map name \"c\\x7Fmap\"",
       "the disc image has a file name that cannot be written safely: \"data/maps/c\x7F" "map\" (it holds a control "
       "character)"},
      {"set data/maps/c.map name \"c\\xC2\\x85map\"",
       "the disc image has a file name that cannot be written safely: \"data/maps/c\xC2\x85" "map\" (it holds a "
       "control character)"},
      // Loops, references that end nowhere, entries in the table's unused
      // space and entries that would end past the table are passed over.
      {"set data/maps/a.map left 400", ""},
      {"set data/maps/c.map right 511", ""},
      {"set data/maps/a.map left @data/maps/a.map", ""},
      {"set data/maps/c.map right @data/maps/a.map", ""},
      {"set data/saves sector @data\nset data/saves size @data", ""},
      {"set data/saves sector @/\nset data/saves size @/", ""},
  };
  for (const Damage& c : cases) {
    auto image = open(image_description("game_disc.desc") + c.change + "\n");
    // An empty error means the damage has to be passed over without losing or repeating an entry,
    // so the lists must equal those of the untouched disc.
    if (*c.error == '\0') {
      ASSERT_TRUE(image) << c.change << ": " << image.error();
      EXPECT_EQ(paths(*image), kGameFiles) << c.change;
      EXPECT_EQ(image->folders, kGameFolders) << c.change;
    } else {
      ASSERT_FALSE(image) << c.change;
      EXPECT_EQ(image.error(), c.error) << c.change;
    }
  }
}

}  // namespace
}  // namespace installer
