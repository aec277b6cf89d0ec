/*
 * Builds XEX2 headers in memory and checks how the reader turns the execution information record
 * into title ID, media ID, version and disc numbers, or refuses the bytes. HeaderBytes appends in
 * call order, so the entries must be added before the record and each record offset is worked out
 * from the sizes in front of it. The XexHeader tests parse those bytes directly. The XexFile tests
 * go through a file in the fixture's folder, which brings in the 64 KiB limit and the error texts.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "pipeline/xex_header.h"
#include "test_support.h"

namespace installer {
namespace {

// An XEX2 header built byte by byte: the magic, 16 bytes not read, the
// entry count, the entries, then whatever else is appended.
class HeaderBytes {
 public:
  // Magic, 16 zeros and the count take 24 bytes, so after n entries of 8 bytes the record starts
  // at 24 + 8 * n. The count is not tied to the entries really added, so a test can announce more
  // than it appends.
  explicit HeaderBytes(uint32_t count) {
    bytes_ = "XEX2" + std::string(16, '\0');
    put(count);
  }
  HeaderBytes& entry(uint32_t key, uint32_t value) {
    put(key);
    put(value);
    return *this;
  }
  // The execution information record at the current end.
  HeaderBytes& record(uint32_t media, uint32_t version, uint32_t title, uint8_t disc, uint8_t count) {
    put(media);
    put(version);
    put(0);
    put(title);
    // The explicit length is needed because a plain literal would end at its first NUL. With these
    // two bytes the record is 20 bytes long.
    bytes_ += std::string("\0\0", 2);
    bytes_ += static_cast<char>(disc);
    bytes_ += static_cast<char>(count);
    return *this;
  }
  size_t size() const { return bytes_.size(); }
  std::string take(size_t n = std::string::npos) const { return bytes_.substr(0, n); }

 private:
  void put(uint32_t value) {
    // Highest byte first: 0x00040006 is appended as 00 04 00 06.
    for (int shift = 24; shift >= 0; shift -= 8) bytes_ += static_cast<char>((value >> shift) & 0xFF);
  }
  std::string bytes_;
};

constexpr uint32_t kExecutionInfo = 0x00040006;

std::optional<XexInfo> parse(const std::string& bytes) { return parse_xex2_header(bytes); }

TEST(XexHeader, FormatsTheVersionWord) {
  // From the top, the word splits into fields of 4, 4, 16 and 8 bits.
  EXPECT_EQ(format_xex_version(2u << 28 | 0u << 24 | 1104u << 8 | 3u), "2.0.1104.3");
  EXPECT_EQ(format_xex_version(0), "0.0.0.0");
  EXPECT_EQ(format_xex_version(0xFFFFFFFF), "15.15.65535.255");
}

TEST(XexHeader, ReadsTheFirstExecutionInfoEntry) {
  HeaderBytes header(3);
  // Three entries end at 48, where the record begins. The last one repeats the key with offset 0,
  // so a reader that let later entries win would not find this record.
  header.entry(0x00010001, 0).entry(kExecutionInfo, 24 + 3 * 8).entry(kExecutionInfo, 0);
  header.record(0x00000001, 2u << 28 | 1104u << 8 | 3, 0xABCD, 2, 3);
  const auto info = parse(header.take());
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, (XexInfo{"0000ABCD", "00000001", "2.0.1104.3", 2, 3}));
}

TEST(XexHeader, WhatHoldsNoUsableHeader) {
  HeaderBytes one(1);
  one.entry(kExecutionInfo, 32).record(1, 1, 1, 1, 1);
  const std::string whole = one.take();
  ASSERT_TRUE(parse(whole));
  // The record ends one byte past the buffer; the entry itself too.
  EXPECT_FALSE(parse(whole.substr(0, whole.size() - 1)));
  // 31 bytes cut the entry's last byte, 24 leave the count without an entry, and 23 cut the count
  // itself.
  EXPECT_FALSE(parse(whole.substr(0, 31)));
  EXPECT_FALSE(parse(whole.substr(0, 24)));
  EXPECT_FALSE(parse(whole.substr(0, 23)));
  EXPECT_FALSE(parse("XEX"));
  EXPECT_FALSE(parse("XEX1" + whole.substr(4)));

  // Only the first entry with the key counts, even when a later one would
  // be readable.
  HeaderBytes two(2);
  // The first offset is past the end, and adding the record's 20 bytes to it in 32 bits would wrap
  // to 4. The second offset, 40, is correct for two entries.
  two.entry(kExecutionInfo, 0xFFFFFFF0).entry(kExecutionInfo, 40).record(1, 1, 1, 1, 1);
  EXPECT_FALSE(parse(two.take()));
}

TEST(XexHeader, ScansAtMost256Entries) {
  for (const uint32_t place : {255u, 256u}) {
    // Only 300 of the announced 1000 entries exist, so a count larger than the buffer must not by
    // itself refuse the header. Places count from zero: 255 is the 256th entry and 256 the first
    // one not scanned.
    HeaderBytes header(1000);
    const uint32_t record = 24 + 300 * 8;
    for (uint32_t i = 0; i < 300; ++i) header.entry(i == place ? kExecutionInfo : 0x00010001, record);
    header.record(7, 0, 0x425207D3, 1, 1);
    const auto info = parse(header.take());
    EXPECT_EQ(info.has_value(), place == 255u) << "entry number " << place + 1;
  }
}

class XexFile : public test::TempDirTest {};

TEST_F(XexFile, ReadsTheFirst64KibOnly) {
  HeaderBytes near(1);
  // The 20 byte record ends exactly at byte 65536, the last position that still counts.
  near.entry(kExecutionInfo, 65536 - 20);
  std::string inside = near.take() + std::string(65536 - 20 - near.size(), '\0');
  // An empty header is 24 bytes, so cutting those leaves the bare record.
  inside += HeaderBytes(0).record(0x11, 0, 0x22, 1, 1).take().substr(24);
  inside += std::string(100000, 'x');
  EXPECT_EQ(read_xex_header(write("inside.xex", inside))->title_id, "00000022");

  HeaderBytes far(1);
  // One byte further on, the record ends at 65537 and its last byte falls outside the limit.
  far.entry(kExecutionInfo, 65536 - 19);
  std::string beyond = far.take() + std::string(65536 - 19 - far.size(), '\0');
  beyond += HeaderBytes(0).record(0x11, 0, 0x22, 1, 1).take().substr(24);
  const fs::path path = write("beyond.xex", beyond);
  EXPECT_EQ(read_xex_header(path).error(),
            path_text(path) + " is not an Xbox 360 executable (no XEX2 header with a title ID)");

  const auto missing = read_xex_header(dir / "missing.xex");
  EXPECT_TRUE(missing.error().starts_with("opening " + path_text(dir / "missing.xex") + ": ")) << missing.error();
}

#ifdef XEX_FIXTURE_EXE
// The toolkit's fixture builder writes a whole XEX2 image; its header
// reads as the description says.
TEST_F(XexFile, ReadsAnExecutableOfTheFixtureBuilder) {
  ProcessCommand build;
  build.program = XEX_FIXTURE_EXE;
  build.args = {std::string(XEX_FIXTURE_DIR) + "/game.xexdesc", path_text(dir / "default.xex")};
  const auto built = test::capture(build);
  ASSERT_EQ(built.code, 0u) << built.err;
  ASSERT_GT(fs::file_size(dir / "default.xex"), 65536u);
  const auto info = read_xex_header(dir / "default.xex");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(*info, (XexInfo{"425207D3", "5A3E91C2", "2.0.1104.3", 2, 3}));
}
#endif

}  // namespace
}  // namespace installer
