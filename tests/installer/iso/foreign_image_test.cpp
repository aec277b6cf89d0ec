// Disc images as other writers lay them out, built by hand: tree shapes,
// tables over several sectors, empty folders and files, long and
// non-ASCII names, any attributes, shared data, every partition offset,
// data above 4 GiB. Each is listed and extracted the same way, and a
// second extraction reads nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "description.h"
#include "game_test_support.h"
#include "iso/disc_image.h"
#include "iso/extract.h"
#include "iso/hand_image.h"
#include "test_support.h"
#include "platform/platform.h"
#include "util/files.h"
#include "util/remove_tree.h"

namespace installer {
namespace {

using test::HandData;
using test::HandEntry;
using test::HandImage;
using test::HandTable;
using test::file_entry;
using test::folder_entry;

constexpr uint64_t kGiB = 1ull << 30;

// What lies below the output folder: a file's bytes, or kFolderMark.
using Tree = std::map<std::string, std::string>;
using test::kFolderMark;

std::string bytes_of(std::string_view path, size_t n) { return xdvdfs_image::pattern_bytes(path, 0, n); }

std::vector<std::string> paths(const DiscImage& image) {
  std::vector<std::string> out;
  for (const DiscFile& file : image.files) out.push_back(file.path);
  return out;
}

class ForeignImage : public test::TempDirTest {
 protected:
  // The names of these images make paths longer than Windows's old limit,
  // which the standard library's removal does not take under wine: the
  // installer's own removal clears what an earlier run left and what this
  // one writes.
  void SetUp() override {
    TempDirTest::SetUp();
    image_path = dir / "foreign.iso";
    out = dir / "out";
    ASSERT_TRUE(remove_tree(out));
  }

  void TearDown() override {
    (void)remove_tree(out);
    TempDirTest::TearDown();
  }

  Result<DiscImage> open(const HandImage& hand) {
    test::write_hand_image(image_path, hand);
    return find_xdvdfs_volume(image_path);
  }

  Tree extracted() const { return test::extracted_tree(out); }

  // Extracts the listed image and checks the copy and the progress calls
  // (never falling, the last two at the total, the last one without a
  // path).
  void extract_and_expect(DiscImage& image, const Tree& expected) {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    std::string last_path = "not called";
    const auto extracted_now = extract_disc_files(image, out, [&](uint64_t done, uint64_t total, std::string_view path) {
      calls.emplace_back(done, total);
      last_path = path;
    });
    ASSERT_TRUE(extracted_now) << extracted_now.error();
    EXPECT_EQ(extracted(), expected);
    uint64_t total = 0;
    for (const DiscFile& file : image.files) total += file.size;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(total, total));
    EXPECT_EQ(last_path, "");
    for (size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i - 1].first, calls[i].first);
  }

  void expect_listing(const HandImage& hand, const std::vector<std::string>& files,
                      const std::vector<std::string>& folders) {
    const auto image = open(hand);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(paths(*image), files);
    EXPECT_EQ(image->folders, folders);
  }

  // Lists and extracts the image; then overwrites the image's file data
  // and extracts again: every file is skipped by its size, so the copy
  // keeps its bytes.
  void expect_extracts_to(const HandImage& hand, const Tree& expected) {
    {
      auto image = open(hand);
      ASSERT_TRUE(image) << image.error();
      extract_and_expect(*image, expected);
      std::fstream file(image_path, std::ios::binary | std::ios::in | std::ios::out);
      for (const DiscFile& f : image->files) {
        file.seekp(static_cast<std::streamoff>(f.offset));
        file << std::string(f.size, '#');
      }
    }
    auto again = find_xdvdfs_volume(image_path);
    ASSERT_TRUE(again) << again.error();
    extract_and_expect(*again, expected);
  }

  fs::path image_path;
  fs::path out;
};

// The five files a.bin to e.bin of one root table in a tree shape of
// another writer: where each entry lies in the table and which entries
// are its children.
constexpr int kNone = -1;  // stored as 0
constexpr int kFFFF = -2;  // stored as 0xFFFF

struct Shape {
  const char* what;
  struct Node {
    uint32_t at;
    int left;
    int right;
  } nodes[5];
  uint32_t table_bytes;
  char fill;
  const char* order;  // the listing order, by the files' first letters
};

const Shape kShapes[] = {
    {"balanced, the leaves stored first",
     {{20, kNone, kNone}, {40, 0, kNone}, {0, 1, 4}, {60, kNone, kNone}, {80, 3, kNone}}, 2048, '\xFF', "cedba"},
    {"a chain of right children",
     {{0, kNone, 1}, {20, kNone, 2}, {40, kNone, 3}, {60, kNone, 4}, {80, kNone, kNone}}, 2048, '\xFF', "abcde"},
    {"a chain of left children, stored backwards",
     {{20, kNone, kNone}, {40, 0, kNone}, {60, 1, kNone}, {80, 2, kNone}, {0, 3, kNone}}, 2048, '\xFF', "edcba"},
    {"leaves whose right child is 0xFFFF, the root not first by name",
     {{60, kNone, kFFFF}, {20, 0, 2}, {100, kNone, kFFFF}, {0, 1, 4}, {40, kNone, kFFFF}}, 2048, '\xFF', "debca"},
    {"three sectors, 0xFF after the last entry of each",
     {{0, 1, 2}, {2028, kNone, kNone}, {2048, kNone, 3}, {4096, kNone, 4}, {4196, kNone, kNone}}, 6144, '\xFF',
     "acdeb"},
    {"three sectors, zeros after the last entry of each",
     {{0, 1, 2}, {2028, kNone, kNone}, {2048, kNone, 3}, {4096, kNone, 4}, {4196, kNone, kNone}}, 6144, '\0',
     "acdeb"},
    {"one exact table without padding",
     {{0, kNone, 1}, {20, kNone, 2}, {40, kNone, 3}, {60, kNone, 4}, {80, kNone, kNone}}, 99, '\xFF', "abcde"},
};

TEST_F(ForeignImage, AnyTreeShapeListsNodeThenRightThenLeft) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    fs::remove_all(out);
    HandImage hand;
    HandTable root{.sector = 200, .bytes = shape.table_bytes, .fill = shape.fill};
    Tree expected;
    for (int i = 0; i < 5; ++i) {
      const std::string name = std::string(1, static_cast<char>('a' + i)) + ".bin";
      const uint32_t size = 100 * (i + 1) + 7;
      HandEntry entry = file_entry(name, 40 + i, size);
      const auto child = [&](int index) -> uint16_t {
        return index == kNone ? 0 : index == kFFFF ? 0xFFFF : static_cast<uint16_t>(shape.nodes[index].at / 4);
      };
      entry.at = shape.nodes[i].at;
      entry.left = child(shape.nodes[i].left);
      entry.right = child(shape.nodes[i].right);
      root.entries.push_back(entry);
      hand.data.push_back({40u + i, bytes_of(name, size)});
      expected[name] = bytes_of(name, size);
    }
    hand.root_sector = root.sector;
    hand.root_size = root.bytes;
    hand.tables = {root};

    std::vector<std::string> order;
    for (const char* c = shape.order; *c != '\0'; ++c) order.push_back(std::string(1, *c) + ".bin");
    expect_listing(hand, order, {});
    expect_extracts_to(hand, expected);
  }
}

TEST_F(ForeignImage, EmptyFoldersAndEmptyFilesWhereverTheyPoint) {
  constexpr uint32_t kEnd = 70;  // the image ends at this sector
  const std::string xex = xdvdfs_image::xex_header(0x425207D3, 1, 0x20000000, 1, 1);
  HandTable no_entry{.sector = 60};
  HandTable zeros{.sector = 61, .fill = '\0'};
  HandTable inner_only = test::chain_table(62, {folder_entry("inner", 0, 0)});
  HandTable root = test::chain_table(
      33, {file_entry("default.xex", 50, static_cast<uint32_t>(xex.size())), folder_entry("size0", 0, 0),
           folder_entry("size0_far", 0x7FFFFFF0, 0), folder_entry("no_entry", no_entry),
           folder_entry("shares_no_entry", no_entry), folder_entry("zeros", zeros), folder_entry("outer", inner_only),
           file_entry("z_sector0", 0, 0), file_entry("z_inside", 45, 0), file_entry("z_at_end", kEnd, 0),
           file_entry("z_past_end", 0xFFFFFFFF, 0), file_entry("z_far", 0x80000000, 0)});
  HandImage hand{.root_sector = root.sector, .root_size = root.bytes, .tables = {root, no_entry, zeros, inner_only},
                 .data = {{50, xex}}, .size = kEnd * 2048};

  expect_listing(hand, {"default.xex", "z_sector0", "z_inside", "z_at_end", "z_past_end", "z_far"},
                 {"size0", "size0_far", "no_entry", "shares_no_entry", "zeros", "outer", "outer/inner"});
  Tree expected = {{"default.xex", xex}};
  for (const char* folder : {"size0", "size0_far", "no_entry", "shares_no_entry", "zeros", "outer", "outer/inner"}) {
    expected[folder] = kFolderMark;
  }
  for (const char* file : {"z_sector0", "z_inside", "z_at_end", "z_past_end", "z_far"}) expected[file] = "";
  expect_extracts_to(hand, expected);
}

TEST_F(ForeignImage, NamesOfOneAnd255BytesNonAsciiNamesAndAnyAttributes) {
  const std::string long_plain(255, 'n');
  const std::string long_dotted = std::string(251, 'L') + ".dat";
  const std::string long_folder(255, 'F');
  const std::string long_inner(255, 'y');
  std::string long_accented;
  for (int i = 0; i < 127; ++i) long_accented += "\xC3\xA9";
  long_accented += "x";
  const std::string cafe = "caf\xC3\xA9.txt";
  const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";
  const std::string game_pad = "\xF0\x9F\x8E\xAE.sav";

  // Every file's data from a sector of its own, in the order given.
  struct Item {
    std::string path;
    uint8_t attributes;
  };
  const std::vector<Item> root_files = {{"e", 0x01},         {long_plain, 0x02}, {long_dotted, 0x20},
                                        {cafe, 0x21},        {long_accented, 0x00},
                                        {"Read Me.txt", 0x27}};
  const std::vector<Item> in_long_folder = {{"x", 0x00}, {long_inner, 0x27}};
  uint32_t next = 40;
  HandImage hand;
  Tree expected;
  const auto entries_of = [&](const std::vector<Item>& items, const std::string& prefix) {
    std::vector<HandEntry> entries;
    for (const Item& item : items) {
      const uint32_t size = static_cast<uint32_t>(item.path.size() * 3 + 1);
      entries.push_back(file_entry(item.path, next, size, item.attributes));
      hand.data.push_back({next++, bytes_of(prefix + item.path, size)});
      expected[prefix + item.path] = bytes_of(prefix + item.path, size);
    }
    return entries;
  };
  HandTable long_table = test::chain_table(20000, entries_of(in_long_folder, long_folder + "/"));
  HandTable nihon_table = test::chain_table(20002, entries_of({{game_pad, 0x80}}, nihon + "/"));
  HandTable hidden_table = test::chain_table(20003, entries_of({{"~x", 0x02}}, ".config/"));
  std::vector<HandEntry> root_entries = entries_of(root_files, "");
  root_entries.push_back(folder_entry(long_folder, long_table, 0x11));
  root_entries.push_back(folder_entry(nihon, nihon_table, 0x30));
  root_entries.push_back(folder_entry(".config", hidden_table, 0x12));
  HandTable root = test::chain_table(20004, root_entries);
  hand.root_sector = root.sector;
  hand.root_size = root.bytes;
  hand.tables = {root, long_table, nihon_table, hidden_table};
  for (const std::string& folder : {long_folder, nihon, std::string(".config")}) expected[folder] = kFolderMark;

  expect_listing(hand,
                 {"e", long_plain, long_dotted, cafe, long_accented, "Read Me.txt", long_folder + "/x",
                  long_folder + "/" + long_inner, nihon + "/" + game_pad, ".config/~x"},
                 {long_folder, nihon, ".config"});
  // A stopped copy left the part files of the two longest names, whose
  // stems are cut to fit (the accented one before a whole character); the
  // extraction writes them again and renames them.
  // (Wine, past the old path length limit, keeps the old file of a
  // non-ASCII name beside the one made anew; the native run checks it.)
  fs::create_directories(out);
  std::vector<std::string> leftovers = {std::string(249, 'n') + ".part~"};
  if (!test::running_under_wine()) {
    std::string accented_part;
    for (int i = 0; i < 124; ++i) accented_part += "\xC3\xA9";
    leftovers.push_back(accented_part + ".part~");
  }
  for (const std::string& part : leftovers) {
    ASSERT_TRUE(platform::write_file(join_rel(out, part), "left by a stopped copy"));
  }
  expect_extracts_to(hand, expected);
}

TEST_F(ForeignImage, SharedAndOverlappingDataAndAFileEndingAtTheImageEnd) {
  struct Ending {
    const char* what;
    uint64_t trailing;  // bytes after the last file's end
  };
  for (const Ending ending : {Ending{"the last file ends the image", 0}, Ending{"data follows the last file", 3000}}) {
    SCOPED_TRACE(ending.what);
    fs::remove_all(out);
    const std::string a = bytes_of("a.bin", 5000);
    const std::string last = bytes_of("last.bin", 777);
    HandTable root = test::chain_table(
        33, {file_entry("a.bin", 40, 5000), file_entry("same.bin", 40, 5000), file_entry("inside.bin", 41, 1000),
             file_entry("head.bin", 40, 10), file_entry("last.bin", 50, 777)});
    HandImage hand{.root_sector = root.sector, .root_size = root.bytes, .tables = {root},
                   .data = {{40, a}, {50, last + std::string(ending.trailing, 'T')}}};
    hand.size = test::hand_offset(hand, 50) + 777 + ending.trailing;
    const Tree expected = {{"a.bin", a}, {"same.bin", a}, {"inside.bin", a.substr(2048, 1000)},
                           {"head.bin", a.substr(0, 10)}, {"last.bin", last}};
    expect_extracts_to(hand, expected);
  }
}

// A small disc whose folder tables lie after the file data, the root's
// last, at the given partition offset.
HandImage small_disc(uint64_t partition, std::string& xex) {
  xex = xdvdfs_image::xex_header(0x425207D3, 0x5A3E91C2, 0x20045003, 1, 1);
  HandTable data = test::chain_table(80, {file_entry("level.pak", 41, 9000, 0x01)});
  HandTable root = test::chain_table(
      90, {file_entry("default.xex", 40, static_cast<uint32_t>(xex.size()), 0x20), folder_entry("data", data, 0x11)});
  return {.partition = partition, .root_sector = root.sector, .root_size = root.bytes, .tables = {root, data},
          .data = {{40, xex}, {41, bytes_of("data/level.pak", 9000)}}};
}

TEST_F(ForeignImage, FindsThePartitionAtEachOffsetAndAnXisoLargerThanThemAll) {
  struct Case {
    uint64_t partition;
    uint64_t size;  // 0: where the data ends
  };
  const Case cases[] = {{0xFD90000, 0}, {0xFDA0000, 0}, {0x2080000, 0}, {0x18300000, 0}, {0, 0},
                        {0, 0x18300000 + 0x10000 + 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partition);
    SCOPED_TRACE(c.size);
    fs::remove_all(out);
    std::string xex;
    HandImage hand = small_disc(c.partition, xex);
    hand.size = c.size;
    {
      auto image = open(hand);
      ASSERT_TRUE(image) << image.error();
      EXPECT_EQ(image->partition, c.partition);
      EXPECT_EQ(paths(*image), (std::vector<std::string>{"default.xex", "data/level.pak"}));
    }
    expect_extracts_to(hand, {{"default.xex", xex},
                              {"data", kFolderMark},
                              {"data/level.pak", bytes_of("data/level.pak", 9000)}});
  }
}

TEST_F(ForeignImage, TablesAndFilesAboveFourGibibytes) {
  // A sparse Redump image of a little over 5 GiB: both tables and every
  // file lie above 4 GiB, the last file ends the image at an odd size.
  constexpr uint32_t kHigh = static_cast<uint32_t>(5 * kGiB / 2048);
  const std::string xex = xdvdfs_image::xex_header(0x425207D3, 0x5A3E91C2, 0x20045003, 1, 1);
  HandTable data = test::chain_table(kHigh + 1, {file_entry("big.bin", kHigh + 10, 3u << 20),
                                                 file_entry("tail.bin", kHigh + 2000, 1001)});
  HandTable root = test::chain_table(
      kHigh, {file_entry("default.xex", kHigh + 5, static_cast<uint32_t>(xex.size())), folder_entry("data", data)});
  HandImage hand{.partition = 0xFD90000, .root_sector = root.sector, .root_size = root.bytes, .tables = {root, data},
                 .data = {{kHigh + 5, xex},
                          {kHigh + 10, bytes_of("data/big.bin", 3u << 20)},
                          {kHigh + 2000, bytes_of("data/tail.bin", 1001)}}};

  {
    auto image = open(hand);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->size, 0xFD90000 + (kHigh + 2000ull) * 2048 + 1001);
    ASSERT_EQ(paths(*image), (std::vector<std::string>{"default.xex", "data/big.bin", "data/tail.bin"}));
    EXPECT_EQ(image->files[2].offset + image->files[2].size, image->size);
    for (const DiscFile& file : image->files) EXPECT_GT(file.offset, 4 * kGiB) << file.path;
  }
  expect_extracts_to(hand, {{"default.xex", xex},
                            {"data", kFolderMark},
                            {"data/big.bin", bytes_of("data/big.bin", 3u << 20)},
                            {"data/tail.bin", bytes_of("data/tail.bin", 1001)}});
}

TEST_F(ForeignImage, AnEntryAtTheFarthestOffsetATableCanReach) {
  // The right child 0xFFFF of a table larger than 256 KiB is a real entry,
  // at byte 0x3FFFC; with a 255-byte name it ends at byte 262409.
  const std::string far_name(255, 'z');
  struct Case {
    uint32_t table_bytes;
    bool far_listed;
  };
  for (const Case c : {Case{1u << 20, true}, Case{262409, true}, Case{262408, false}}) {
    SCOPED_TRACE(c.table_bytes);
    // The table holds the far entry whole; the size the descriptor
    // records for it may end sooner.
    HandTable root{.sector = 40, .bytes = std::max<uint32_t>(c.table_bytes, 262409)};
    HandEntry a = file_entry("a.bin", 20, 10);
    a.left = 0x40;
    a.right = 0xFFFF;
    HandEntry b = file_entry("b.bin", 21, 10);
    b.at = 0x100;
    HandEntry far = file_entry(far_name, 22, 10);
    far.at = 0x3FFFC;
    root.entries = {a, b, far};
    const HandImage hand{
        .root_sector = root.sector, .root_size = c.table_bytes, .tables = {root}, .data = {{20, "0123456789"}}};
    expect_listing(hand, c.far_listed ? std::vector<std::string>{"a.bin", far_name, "b.bin"}
                                      : std::vector<std::string>{"a.bin", "b.bin"},
                   {});
  }
}

// The names refused in the image's own layout are refused the same in
// another writer's: here in the third sector of a subfolder's table.
TEST_F(ForeignImage, UnsafeNamesAreRefusedInAnyLayout) {
  struct Refusal {
    const char* name;
    const char* error;
  };
  const Refusal cases[] = {
      {"..", "the disc image has an unreadable file name in \"Sub/\""},
      {"a\\b", "the disc image has an unreadable file name in \"Sub/\""},
      {"\xE9t\xE9", "the disc image has an unreadable file name in \"Sub/\""},
      {"CON", "the disc image has a file name that cannot be written safely: \"Sub/CON\" (it is a Windows device "
              "name 'CON')"},
      {"a<b", "the disc image has a file name that cannot be written safely: \"Sub/a<b\" (it holds the character <)"},
      {"x.", "the disc image has a file name that cannot be written safely: \"Sub/x.\" (it ends with a dot)"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HandEntry> entries;
    for (int i = 0; i < 20; ++i) entries.push_back(file_entry(std::string(200, static_cast<char>('a' + i)), 40, 1));
    entries.push_back(file_entry(c.name, 40, 1));
    HandTable sub = test::chain_table(100, entries);
    ASSERT_EQ(sub.bytes, 3u * 2048);
    HandTable root = test::chain_table(99, {file_entry("default.xex", 40, 1), folder_entry("Sub", sub)});
    HandImage hand{.root_sector = root.sector, .root_size = root.bytes, .tables = {root, sub}, .data = {{40, "x"}}};
    const auto image = open(hand);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), c.error);
  }
}

}  // namespace
}  // namespace installer
