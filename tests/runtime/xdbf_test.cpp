#include <gtest/gtest.h>

#include <functional>

#include "runtime/xex_samples.h"
#include "support/xex_fixture.h"
#include "zav/logging.h"
#include "zav/runtime/xex_module.h"
#include "zav/system/util/xdbf.h"

namespace zav::system::util {
namespace {

constexpr uint32_t kEnglish = 1;
constexpr uint32_t kJapanese = 2;

// The sample's XDBF resource, copied out of its image.
std::vector<uint8_t> SampleXdbf() {
  auto path = test::BuildXexFixture(test::SampleXexDescription("compression basic"));
  EXPECT_TRUE(path) << (path ? "" : path.error().message);
  if (!path) return {};
  auto module = runtime::XexModule::LoadFile(*path, "default.xex");
  EXPECT_TRUE(module);
  if (!module) return {};
  const std::span<const uint8_t> resource = (*module)->FindResource("4d5307e6");
  return {resource.begin(), resource.end()};
}

// Real SPA files carry header version 0x10000 (one writer emits 1); the
// reader checks neither. String tables count their strings in 16 bits, as
// the parsers of real files do.
TEST(Xdbf, AchievementsStringsAndImages) {
  const std::vector<uint8_t> bytes = SampleXdbf();
  const XdbfGameData xdbf(bytes.data(), bytes.size());
  ASSERT_TRUE(xdbf.is_valid());

  const std::vector<XdbfAchievementTableEntry> achievements = xdbf.GetAchievements();
  ASSERT_EQ(achievements.size(), 2u);
  EXPECT_EQ(achievements[0].id.get(), 1);
  EXPECT_EQ(achievements[0].label_id.get(), 1);
  EXPECT_EQ(achievements[0].description_id.get(), 2);
  EXPECT_EQ(achievements[0].unachieved_id.get(), 3);
  EXPECT_EQ(achievements[0].image_id.get(), 10u);
  EXPECT_EQ(achievements[0].gamerscore.get(), 20);
  EXPECT_EQ(achievements[0].flags.get(), 3u);
  EXPECT_EQ(achievements[1].gamerscore.get(), 30);
  EXPECT_EQ(achievements[1].flags.get(), 8u);

  EXPECT_EQ(xdbf.GetStringTableEntry(kEnglish, kXdbfIdTitleName), "Sample Title");
  EXPECT_EQ(xdbf.GetStringTableEntry(kEnglish, 2), "Finish the tutorial");
  EXPECT_EQ(xdbf.GetStringTableEntry(kJapanese, 1), "はじめの一歩");
  EXPECT_EQ(xdbf.GetStringTableEntry(kJapanese, 3), "");  // no such string in that table
  EXPECT_EQ(xdbf.GetStringTableEntry(9, 1), "");

  EXPECT_EQ(xdbf.GetExistingLanguage(kJapanese), kJapanese);
  EXPECT_EQ(xdbf.GetExistingLanguage(3), kEnglish);  // German is absent: the default
  EXPECT_EQ(xdbf.default_language(), kEnglish);

  const XdbfBlock image = xdbf.GetEntry(kXdbfSectionImage, 10);
  ASSERT_TRUE(image);
  ASSERT_GT(image.size, 24u);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(image.buffer) + 1, 3), "PNG");
  EXPECT_EQ(LoadBigEndian<uint32_t>(image.buffer + 16), 2u);  // IHDR width
  const XdbfBlock icon = xdbf.icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(LoadBigEndian<uint32_t>(icon.buffer + 16), 1u);
  EXPECT_FALSE(xdbf.GetEntry(kXdbfSectionImage, 11));
}

// Damaged resources read as empty: nothing is read past the buffer.
TEST(Xdbf, DamagedResourcesReadAsEmpty) {
  const std::vector<uint8_t> sample = SampleXdbf();
  ASSERT_FALSE(sample.empty());
  const uint32_t capacity = LoadBigEndian<uint32_t>(sample.data() + 8);
  const size_t data_start = 0x18 + 18 * capacity + 8 * LoadBigEndian<uint32_t>(sample.data() + 0x10);
  // Entry 0 is XACH, then XSTC, then the English and the Japanese strings.
  auto entry = [](size_t index) { return 0x18 + 18 * index; };
  auto set32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { StoreBigEndian(b.data() + at, v); };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool valid;
    size_t achievements;
    std::string_view title;
  };
  const Case cases[] = {
      {"truncated header", [](auto& b) { b.resize(0x10); }, false, 0, ""},
      {"little-endian magic", [](auto& b) { std::reverse(b.begin(), b.begin() + 4); }, false, 0, ""},
      {"entry count above capacity", [&](auto& b) { set32(b, 0x0C, capacity + 1); }, false, 0, ""},
      {"entry table past the end", [&](auto& b) { set32(b, 0x08, 0x10000000); }, false, 0, ""},
      {"entries past the end",
       [&](auto& b) {
         for (size_t i = 0; i < 4; ++i) set32(b, entry(i) + 10, 0xFFFFFF00);
       },
       true, 0, ""},
      {"achievement count past its section",
       [&](auto& b) {
         const size_t table = data_start + LoadBigEndian<uint32_t>(b.data() + entry(0) + 10);
         StoreBigEndian<uint16_t>(b.data() + table + 12, 0xFFFF);
       },
       true, 0, "Sample Title"},
      {"string length past its section",
       [&](auto& b) {
         const size_t table = data_start + LoadBigEndian<uint32_t>(b.data() + entry(2) + 10);
         StoreBigEndian<uint16_t>(b.data() + table + 12 + 2 + 2, 0xFFFF);  // the title's length
       },
       true, 2, ""},
      {"cut after the tables", [&](auto& b) { b.resize(data_start + 20); }, true, 0, ""},
  };
  spdlog::logger* log = GetLoggerRaw(RegisterLogCategory("runtime"));
  log->set_level(spdlog::level::off);
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = sample;
    c.damage(bytes);
    const XdbfGameData xdbf(bytes.data(), bytes.size());
    EXPECT_EQ(xdbf.is_valid(), c.valid) << c.name;
    EXPECT_EQ(xdbf.GetAchievements().size(), c.achievements) << c.name;
    EXPECT_EQ(xdbf.GetStringTableEntry(kEnglish, kXdbfIdTitleName), c.title) << c.name;
    (void)xdbf.GetStringTableEntry(kJapanese, 1);
    (void)xdbf.icon();
  }
  log->set_level(spdlog::level::info);
}

TEST(Xdbf, EmptyWrapperHasNothing) {
  const XdbfGameData xdbf;
  EXPECT_FALSE(xdbf.is_valid());
  EXPECT_FALSE(xdbf.icon());
  EXPECT_TRUE(xdbf.GetAchievements().empty());
  EXPECT_EQ(xdbf.GetExistingLanguage(kJapanese), kEnglish);
}

}  // namespace
}  // namespace zav::system::util
