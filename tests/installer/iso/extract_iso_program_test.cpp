// extract-iso end to end: the installer program as a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "description.h"
#include "game_test_support.h"
#include "iso/disc_image.h"
#include "iso/hand_image.h"
#include "test_support.h"
#include "util/format_size.h"

namespace installer {
namespace {

// Runs the built program and looks only at its exit code, its two output streams and the files it
// leaves. run starts it, lines splits its output, and expect_progress checks what lies between the
// first and last line.
class ExtractIsoProgram : public test::TempDirTest {
 protected:
  // Each path is an argument of its own, so names with spaces such as "Tovin II.iso" reach the
  // program whole.
  test::Captured run(const fs::path& image, const fs::path& out) {
    ProcessCommand command;
    command.program = test::sibling_program("tovin2-installer");
    command.args = {"extract-iso", "--iso", path_text(image), "--out", path_text(out)};
    command.cwd = dir;
    return test::capture(command);
  }

  // Returns the lines without their line ends. Text after the last line end is not returned but
  // fails the check below: "a\nb" gives only "a" and leaves start at 2 with a size of 3.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      out.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the output ends without a line end";
    return out;
  }

  // The progress lines between the first and the last line: whole
  // percentages, rising, the last one 100.
  static void expect_progress(const std::vector<std::string>& printed) {
    // Two lines frame the report, so three is the least that holds any progress.
    ASSERT_GE(printed.size(), 3u);
    // Starts below zero so that a first line of 0% counts as rising.
    int last = -1;
    for (size_t i = 1; i + 1 < printed.size(); ++i) {
      const std::string& line = printed[i];
      ASSERT_TRUE(line.starts_with("    extracting ")) << line;
      // The prefix is 15 characters long, and stoi stops at the percent sign.
      const int percent = std::stoi(line.substr(15));
      EXPECT_GT(percent, last) << line;
      last = percent;
    }
    EXPECT_EQ(last, 100);
  }
};

TEST_F(ExtractIsoProgram, ExtractsAndAResumedRunReadsNoData) {
  std::string description = test::image_description("game_disc.desc");
  description += "file data/large.bin size 6M\n";  // more than one piece
  const fs::path image = test::make_image(dir / "Tovin II.iso", description);
  const fs::path out = dir / "the game";

  const auto first = run(image, out);
  ASSERT_EQ(first.code, 0u) << first.err;
  EXPECT_EQ(first.err, "");
  const auto printed = lines(first.out);
  // The sizes of default.xex, level1.pak, a.map, b.map, c.map, intro.wmv and large.bin, 6612779
  // bytes together. The eighth file, empty.bin, adds nothing, and the files of $SystemUpdate are
  // not counted.
  const uint64_t total = 52 + (300 << 10) + 5000 + 70 + 1 + 9000 + (6 << 20);
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.front(),
            "    Disc: Tovin II [425207D3], media 5A3E91C2, 8 files, " + format_size(total));
  EXPECT_EQ(printed.back(), "    Extracted to " + path_text(out));
  expect_progress(printed);
  EXPECT_EQ(test::slurp(out / "data/large.bin"), xdvdfs_image::pattern_bytes("data/large.bin", 0, 6 << 20));
  EXPECT_EQ(test::slurp(out / "data/maps/a.map"), xdvdfs_image::pattern_bytes("data/maps/a.map", 0, 5000));
  EXPECT_TRUE(fs::is_directory(out / "data/saves"));
  EXPECT_FALSE(fs::exists(out / "$SystemUpdate"));

  // The image's file data changes; a run into the same folder skips every
  // file by its size, so the copies keep their bytes, and it prints the same
  // kind of report.
  auto listed = find_xdvdfs_volume(image);
  ASSERT_TRUE(listed) << listed.error();
  {
    // Opening for both reading and writing keeps the image's length and tables; the enclosing
    // block closes the stream, which flushes it before the program reads the image.
    std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
    for (const DiscFile& f : listed->files) {
      // The second run still reads default.xex for its first line, so its bytes must stay.
      if (f.path == "default.xex") continue;
      file.seekp(static_cast<std::streamoff>(f.offset));
      file << std::string(f.size, '#');
    }
  }
  const auto again = run(image, out);
  ASSERT_EQ(again.code, 0u) << again.err;
  const auto reprinted = lines(again.out);
  ASSERT_FALSE(reprinted.empty());
  EXPECT_EQ(reprinted.front(), printed.front());
  EXPECT_EQ(reprinted.back(), printed.back());
  expect_progress(reprinted);
  // The old pattern rather than '#' shows that the file was not copied again.
  EXPECT_EQ(test::slurp(out / "data/large.bin"), xdvdfs_image::pattern_bytes("data/large.bin", 0, 6 << 20));
  EXPECT_EQ(test::slurp(out / "media/intro.wmv"), xdvdfs_image::pattern_bytes("media/intro.wmv", 0, 9000));
}

TEST_F(ExtractIsoProgram, AnImageOfAnotherWriterExtractsAndResumesTheSameWay) {
  const test::ForeignDisc disc = test::foreign_game_disc();
  const fs::path image = dir / "other writer.iso";
  test::write_hand_image(image, disc.image);
  const fs::path out = dir / "out";
  // The tree lists folders as well as files; two of its entries are not counted as files.
  const std::string disc_line = "    Disc: Tovin II [425207D3], media 5A3E91C2, " +
                                std::to_string(disc.tree.size() - 2) + " files, " + format_size(disc.file_bytes);
  const auto copied = [&] { return test::extracted_tree(out); };

  const auto first = run(image, out);
  ASSERT_EQ(first.code, 0u) << first.err;
  EXPECT_EQ(first.err, "");
  const auto printed = lines(first.out);
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.front(), disc_line);
  EXPECT_EQ(printed.back(), "    Extracted to " + path_text(out));
  expect_progress(printed);
  EXPECT_EQ(copied(), disc.tree);

  // The data changes in the image (all but the executable's, which is
  // read each time): a second run skips every file by its size and prints
  // the same report.
  {
    std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
    for (const test::HandData& data : disc.image.data) {
      // These data blocks are not matched to paths here, so the executable is known by its first
      // four bytes.
      if (data.bytes.starts_with("XEX2")) continue;
      file.seekp(static_cast<std::streamoff>(test::hand_offset(disc.image, data.sector)));
      file << std::string(data.bytes.size(), '#');
    }
  }
  const auto again = run(image, out);
  ASSERT_EQ(again.code, 0u) << again.err;
  const auto reprinted = lines(again.out);
  ASSERT_FALSE(reprinted.empty());
  EXPECT_EQ(reprinted.front(), disc_line);
  EXPECT_EQ(reprinted.back(), printed.back());
  expect_progress(reprinted);
  EXPECT_EQ(copied(), disc.tree);
}

TEST_F(ExtractIsoProgram, ADamagedImageFailsWithItsError) {
  const fs::path image =
      test::make_image(dir / "bad.iso", test::image_description("game_disc.desc") + "set data name \"NUL\"\n");
  const auto result = run(image, dir / "out");
  // The bad name is found while listing, before anything is printed and before the output folder
  // is made. The message therefore goes to the error stream alone.
  EXPECT_EQ(result.code, 1u);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "\nERROR: the disc image has a file name that cannot be written safely: \"NUL\" (it is a Windows device "
            "name 'NUL')\n");
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace installer
