/*
 * Checks the copying of a disc image's files: extract_disc_files on its own, the progress printer
 * it can be given, and extract_iso_command, which checks the disc and then copies. Tests build an
 * image, list it, extract it into out and compare the files or the recorded progress calls. Some
 * change the image's data or put leftovers, links or finished copies into out before a run, so
 * that the result shows what was copied, skipped or refused. The space tests describe terabytes of
 * data while the image itself stores little.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "description.h"
#include "game_test_support.h"
#include "iso/disc_image.h"
#include "iso/extract.h"
#include "iso/extract_iso_command.h"
#include "test_support.h"
#include "util/format_size.h"

namespace installer {
namespace {

using test::image_description;
using test::make_image;

// The arguments of one progress call. The path is stored as a string because the view passed in
// need not outlive the call; the comparison lets whole sequences be checked at once.
struct Call {
  uint64_t done;
  uint64_t total;
  std::string path;
  bool operator==(const Call&) const = default;
};

class Extraction : public test::TempDirTest {
 protected:
  // out is only named here, not created, so tests can check that a refused run leaves no folder
  // behind.
  void SetUp() override {
    TempDirTest::SetUp();
    out = dir / "out";
  }

  DiscImage open(std::string_view description) {
    auto image = find_xdvdfs_volume(make_image(dir / "disc.iso", description));
    EXPECT_TRUE(image) << image.error();
    return std::move(*image);
  }

  Result<> extract(DiscImage& image, std::vector<Call>* calls = nullptr) {
    return extract_disc_files(image, out, [calls](uint64_t done, uint64_t total, std::string_view path) {
      if (calls != nullptr) calls->push_back({done, total, std::string(path)});
    });
  }

  // Overwrites the image's bytes of every file, so that a copy made from
  // them again would differ.
  void scramble_file_data(const DiscImage& image) {
    // Opening for reading as well as writing keeps the existing contents, so only file data is
    // overwritten and the tables stay intact.
    std::fstream file(dir / "disc.iso", std::ios::binary | std::ios::in | std::ios::out);
    for (const DiscFile& f : image.files) {
      file.seekp(static_cast<std::streamoff>(f.offset));
      file << std::string(f.size, '#');
    }
  }

  fs::path out;
};

TEST_F(Extraction, CopiesEveryFolderAndFileWithItsBytes) {
  DiscImage image = open(image_description("game_disc.desc"));
  std::vector<Call> calls;
  ASSERT_TRUE(extract(image, &calls));
  for (const DiscFile& file : image.files) {
    const std::string copy = test::slurp(out / text_path(file.path));
    if (file.path == "default.xex") {
      EXPECT_EQ(copy, xdvdfs_image::xex_header(0x425207D3, 0x5A3E91C2, 0x20045003, 1, 1));
    } else {
      EXPECT_EQ(copy, xdvdfs_image::pattern_bytes(file.path, 0, file.size)) << file.path;
    }
    EXPECT_FALSE(fs::exists(out / text_path(file.path + ".part~"))) << file.path;
  }
  EXPECT_TRUE(fs::is_directory(out / "data/saves"));
  EXPECT_TRUE(fs::is_empty(out / "data/saves"));
  EXPECT_EQ(fs::file_size(out / "data/empty.bin"), 0u);

  // One call per piece copied (every file here is one piece, the empty one
  // none), and a last one with an empty path.
  uint64_t total = 0;
  for (const DiscFile& file : image.files) total += file.size;
  std::vector<Call> expected;
  uint64_t done = 0;
  for (const DiscFile& file : image.files) {
    done += file.size;
    if (file.size > 0) expected.push_back({done, total, file.path});
  }
  expected.push_back({total, total, ""});
  EXPECT_EQ(calls, expected);
}

TEST_F(Extraction, LargeFilesGoInPiecesOfFourMebibytes) {
  DiscImage image = open("file default.xex xex 1 2 1.0.0.0\nfile data/big.bin size 9M\n");
  std::vector<Call> calls;
  ASSERT_TRUE(extract(image, &calls));
  // default.xex is the root folder's own file; data's files come after it.
  ASSERT_EQ(image.files[1].path, "data/big.bin");
  const uint64_t xex = image.files[0].size;
  const uint64_t total = xex + (9u << 20);
  // Nine mebibytes go as 4, 4 and 1. The count runs over all files, so the calls for big.bin start
  // from the size of default.xex, and the closing call repeats the total with an empty path.
  const std::vector<Call> expected = {{xex, total, "default.xex"},
                                      {xex + (4u << 20), total, "data/big.bin"},
                                      {xex + (8u << 20), total, "data/big.bin"},
                                      {total, total, "data/big.bin"},
                                      {total, total, ""}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(test::slurp(out / "data/big.bin"), xdvdfs_image::pattern_bytes("data/big.bin", 0, 9u << 20));
}

TEST_F(Extraction, ASecondRunReadsNoDataAndRedoesOnlyWhatIsIncomplete) {
  DiscImage image = open(image_description("game_disc.desc"));
  ASSERT_TRUE(extract(image));
  scramble_file_data(image);

  // A copy of the wrong size is made again, a leftover part file is
  // truncated and replaced; every other file is skipped unread.
  std::ofstream(out / "data/maps/a.map", std::ios::binary) << "short";
  // The part name replaces the file's extension, so intro.wmv is written as intro.part~. The 20000
  // bytes exceed the 9000 of the real file; without truncation a tail of x would remain.
  std::ofstream(out / "media/intro.part~", std::ios::binary) << std::string(20000, 'x');
  fs::remove(out / "media/intro.wmv");
  std::vector<Call> calls;
  ASSERT_TRUE(extract(image, &calls));
  EXPECT_EQ(test::slurp(out / "data/maps/a.map"), std::string(5000, '#'));
  EXPECT_EQ(test::slurp(out / "media/intro.wmv"), std::string(9000, '#'));
  EXPECT_FALSE(fs::exists(out / "media/intro.part~"));
  EXPECT_EQ(test::slurp(out / "data/level1.pak"), xdvdfs_image::pattern_bytes("data/level1.pak", 0, 300 << 10));
  // A skipped file gets a call even when it is empty, unlike an empty file that is copied. The
  // nine files and the closing call make ten here, against nine on a first run.
  EXPECT_EQ(calls.size(), image.files.size() + 1);
}

TEST_F(Extraction, PrintsOneLinePerWholePercent) {
  // Empty files are no pieces: the first run prints only the last call,
  // the second one the first file skipped.
  DiscImage empty = open("file a.bin text \"\"\nfile b.bin text \"\"\n");
  const auto run = [&] { EXPECT_TRUE(extract_disc_files(empty, out, print_extract_progress())); };
  EXPECT_EQ(test::printed(run), "    extracting 100% \n");
  // The total is zero bytes and still counts as 100%. b.bin comes first in the table's tree; a.bin
  // and the closing call stay at the same percentage and print nothing.
  EXPECT_EQ(test::printed(run), "    extracting 100% b.bin\n");

  // The printer remembers the last percentage and rounds down: 1 of 300 is still 0 and prints
  // nothing, 3 of 300 is 1, and 299 of 300 stays 99.
  auto progress = print_extract_progress();
  EXPECT_EQ(test::printed([&] {
              progress(0, 300, "x");
              progress(1, 300, "x");
              progress(3, 300, "y");
              progress(299, 300, "y");
              progress(300, 300, "");
            }),
            "    extracting 0% x\n    extracting 1% y\n    extracting 99% y\n    extracting 100% \n");
}

TEST_F(Extraction, RefusesWhatTheFileSystemCannotHold) {
  // Thousands of entries that share one 4 GiB range: a small tree of
  // terabytes.
  std::string description = "file default.xex xex 1 2 1.0.0.0\nfile data/range.bin size 0xFFFFFFFF sparse\n";
  for (int i = 0; i < 3000; ++i) {
    // Each entry is written with no data and then pointed at range.bin, so it claims almost 4 GiB
    // without adding file data to the image.
    const std::string name = "data/copy" + std::to_string(i);
    description += "file " + name + " size 0\nset " + name + " sector @data/range.bin\nset " + name +
                   " size 0xFFFFFFFF\n";
  }
  DiscImage image = open(description);
  ASSERT_EQ(image.files.size(), 3002u);
  const auto refused = extract(image);
  ASSERT_FALSE(refused);
  // range.bin and its 3000 copies make 3001 times 4 GiB, hence 12004.0; default.xex is too small
  // to show.
  EXPECT_TRUE(refused.error().starts_with("not enough free space in " + path_text(out) +
                                          ": the disc image's files need 12004.0 GB more, "))
      << refused.error();
  // The space is checked after out is made but before any file is written.
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(Extraction, ALeftoverPartFileCountsOnceHoweverManyFilesShareItsName) {
  // a.0 to a.2999 are all written as a.part~; a stopped copy left it with
  // 1 GiB, which is free again once, not for each of them.
  std::string description = "file default.xex xex 1 2 1.0.0.0\nfile range.bin size 0xFFFFFFFF sparse\n";
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "a." + std::to_string(i);
    description += "file " + name + " size 0\nset " + name + " sector @range.bin\nset " + name + " size 0xFFFFFFFF\n";
  }
  DiscImage image = open(description);
  fs::create_directories(out);
  { std::ofstream(out / "a.part~", std::ios::binary); }
  fs::resize_file(out / "a.part~", 1ull << 30);
  const auto refused = extract(image);
  ASSERT_FALSE(refused);
  uint64_t needed = 0;
  for (const DiscFile& file : image.files) needed += file.size;
  // Taken off once, this leaves about 12003 GiB; taken off for each of the 3000 names it would
  // leave about 9004.
  needed -= 1ull << 30;
  EXPECT_TRUE(refused.error().starts_with("not enough free space in " + path_text(out) +
                                          ": the disc image's files need " + format_size(needed) + " more, "))
      << refused.error();
  EXPECT_EQ(fs::file_size(out / "a.part~"), 1ull << 30);
}

TEST_F(Extraction, ACopyOfTheRightSizeIsNotReadAgainHoweverLarge) {
  DiscImage image = open(image_description("big_file.desc"));
  fs::create_directories(out / "data");
  { std::ofstream(out / "data/movie.bik", std::ios::binary); }
  // Only the size is compared, so a file of the right length with no data written to it stands for
  // a finished copy.
  fs::resize_file(out / "data/movie.bik", 400u << 20);
  std::vector<Call> calls;
  ASSERT_TRUE(extract(image, &calls));
  EXPECT_EQ(calls.back(), (Call{calls.back().total, calls.back().total, ""}));
  EXPECT_EQ(test::slurp(out / "data/small.bin"), xdvdfs_image::pattern_bytes("data/small.bin", 0, 3000));
}

TEST_F(Extraction, NeverWritesThroughALink) {
  if (test::running_under_wine()) GTEST_SKIP() << "wine makes no links";
  DiscImage image = open(image_description("game_disc.desc"));
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(out);
  ASSERT_TRUE(test::make_folder_symlink(dir / "elsewhere", out / "data"));
  const auto through_folder = extract(image);
  ASSERT_FALSE(through_folder);
  EXPECT_EQ(through_folder.error(), path_text(out / "data") + " is a link or junction; refusing to write through it");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  fs::remove(out / "data");
  fs::create_directories(out / "media");
  // The link's target does not exist. Writing through it would create victim in elsewhere, which
  // the last check would find.
  fs::create_symlink(dir / "elsewhere/victim", out / "media/intro.part~");
  const auto through_part = extract(image);
  ASSERT_FALSE(through_part);
  EXPECT_EQ(through_part.error(),
            path_text(out / "media/intro.part~") + " is a link or junction; refusing to write through it");
  // With this link gone, the next error can only come from the link at the final name.
  fs::remove(out / "media/intro.part~");

  fs::create_symlink(dir / "elsewhere/victim", out / "media/intro.wmv");
  const auto through_file = extract(image);
  ASSERT_FALSE(through_file);
  EXPECT_EQ(through_file.error(),
            path_text(out / "media/intro.wmv") + " is a link or junction; refusing to write through it");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST_F(Extraction, TheCommandChecksTheDiscFirst) {
  const auto run = [&](std::string_view description) {
    return extract_iso_command(make_image(dir / "d.iso", description), out);
  };
  // default.xex has to lie in the root folder; one inside data does not count.
  EXPECT_EQ(run("file data/default.xex xex 1 2 1.0.0.0\n").error(),
            "this disc image has no default.xex; it is not an Xbox 360 game disc");
  // The name matches in capitals too, so this fails later, when its header is too short to read.
  EXPECT_EQ(run("file DEFAULT.XEX text \"XEX2 too short\"\n").error(), "the disc's default.xex could not be read");
  EXPECT_FALSE(fs::exists(out));

  const std::string output = test::printed([&] {
    // The update folder is left out in small letters too, but only as a whole name, so
    // $SystemUpdateNot is kept. 52 and 1500 bytes make 1552, shown as 1.5 KB, and 52 of 1552 is
    // the 3%.
    ASSERT_TRUE(run("file default.xex xex 0x425207D4 0x00ABCDEF 1.2.3.4\nfile $systemupdate/a.bin size 2M\n"
                    "file $SystemUpdateNot/b.bin size 1500\n"));
  });
  EXPECT_EQ(output,
            "    Disc: Tovin II (Europe) [425207D4], media 00ABCDEF, 2 files, 1.5 KB\n"
            "    extracting 3% default.xex\n"
            "    extracting 100% $SystemUpdateNot/b.bin\n"
            "    Extracted to " + path_text(out) + "\n");
  EXPECT_FALSE(fs::exists(out / "$systemupdate"));
  EXPECT_TRUE(fs::exists(out / "$SystemUpdateNot/b.bin"));
  // An unknown title ID is no error; the disc line shows a question mark for the title.
  const std::string unknown = test::printed([&] { EXPECT_TRUE(run("file default.xex xex 0x12345678 0 1.0.0.0\n")); });
  EXPECT_TRUE(unknown.starts_with("    Disc: ? [12345678], media 00000000, 1 files, 52 B\n")) << unknown;
}

}  // namespace
}  // namespace installer
