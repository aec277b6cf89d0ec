// Bounded random damage to a small disc image's descriptor, folder tables
// and data: the reader lists or refuses, never reads past the end and
// never crashes. A fixed seed: every run is the same, and a failure names
// its round.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "game_test_support.h"
#include "iso/disc_image.h"
#include "test_support.h"

namespace installer {
namespace {

constexpr int kRounds = 1000;
constexpr size_t kDescriptor = 0x10000;

constexpr std::string_view kDescription =
    "file default.xex xex 0x425207D3 1 1.0.0.0\n"
    "file data/a.bin size 100\nfile data/b.bin size 3000\nfile data/c/d/e.bin size 10\n"
    "file data/c/f.bin text \"\"\ndir data/empty\nfile $SystemUpdate/s.bin size 20\n"
    "file media/m1 size 1\nfile media/m2 size 2\nfile media/m3 size 3\nfile media/m4 size 4\n";

const std::string_view kErrors[] = {
    "the disc image is truncated (",
    "the disc image has an unreadable file name in \"",
    "the disc image has a file name that cannot be written safely: \"",
    "unexpected end of file",
};

TEST(DiscFuzz, DamagedTablesNeverCrashTheReader) {
  const fs::path base_path = fs::path(::testing::TempDir()) / "installer_disc_fuzz_base.iso";
  const fs::path path = fs::path(::testing::TempDir()) / "installer_disc_fuzz.iso";
  test::make_image(base_path, kDescription);
  const std::string base = test::slurp(base_path);
  ASSERT_GT(base.size(), kDescriptor + 2048);

  std::mt19937 random(23);
  const auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  const uint32_t interesting[] = {0, 1, 4, 0x10, 0x20, 0xFF, 0xFFFF, 0xFFFFFFFF, 33, 34, 0x7FFFFFFF,
                                  static_cast<uint32_t>(base.size() / 2048)};
  int listed_rounds = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::string image = base;
    const int edits = 1 + static_cast<int>(below(6));
    for (int e = 0; e < edits; ++e) {
      // Most damage lands on the descriptor and the tables, which lie in
      // the first few sectors after it.
      const size_t span = below(4) == 0 ? image.size() - kDescriptor : 6 * 2048;
      const size_t at = kDescriptor + below(std::min(span, image.size() - kDescriptor));
      switch (below(4)) {
        case 0:
          image[at] = static_cast<char>(below(256));
          break;
        case 1: {
          const uint32_t value = interesting[below(std::size(interesting))];
          for (size_t i = 0; i < 4 && at + i < image.size(); ++i) image[at + i] = static_cast<char>(value >> (8 * i));
          break;
        }
        case 2:
          image[at] = static_cast<char>(image[at] ^ (1 << below(8)));
          break;
        default:
          if (below(8) == 0) image.resize(kDescriptor + below(image.size() - kDescriptor));
          break;
      }
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << image;

    const auto listed = find_xdvdfs_volume(path);
    if (listed) {
      // Data lies inside the image; an empty file's sector may point
      // anywhere.
      for (const DiscFile& file : listed->files) {
        if (file.size > 0) {
          ASSERT_LE(file.offset + file.size, image.size()) << "round " << round << ": " << file.path;
        }
      }
      ASSERT_LE(listed->files.size() + listed->folders.size(), image.size() / 14) << "round " << round;
      ++listed_rounds;
      continue;
    }
    const std::string& error = listed.error();
    bool known = error.ends_with(" contains no files") || error.find("no XDVDFS volume found") != std::string::npos;
    for (const std::string_view prefix : kErrors) known = known || error.starts_with(prefix);
    ASSERT_TRUE(known) << "round " << round << ": " << error;
  }
  // The damage is neither always harmless nor always fatal.
  EXPECT_GT(listed_rounds, kRounds / 10);
  EXPECT_LT(listed_rounds, kRounds * 9 / 10);
  std::error_code ec;
  fs::remove(path, ec);
  fs::remove(base_path, ec);
}

}  // namespace
}  // namespace installer
