/*
 * Serializes an XdbfSpec into one resource. BuildXdbf first collects the finished data blocks as
 * entries, since their count and sizes are needed for the tables, then writes the header, the
 * entry table, the free-space table and the data. Blocks are stored in the order of the entries,
 * so the running offsets match only while both loops walk the same list.
 */
#include "xdbf_writer.h"

#include <map>
#include <string_view>

#include "bytes.h"
#include "png_writer.h"

namespace zav::fixture {
namespace {

constexpr uint16_t kMetadata = 1;
constexpr uint16_t kImage = 2;
constexpr uint16_t kStrings = 3;
// Spare slots, so that a reader must use the capacities to find the data.
constexpr uint32_t kSpareEntries = 3;
// Slots in the free-space table. One is used, and the other is written as eight zero bytes.
constexpr uint32_t kFreeCapacity = 2;

// A tagged section: magic, version 1, size of what follows the magic, body.
std::vector<uint8_t> Tagged(std::string_view tag, std::vector<uint8_t> body) {
  Bytes section;
  // The size counts the version and the size field as well, hence the 8: a body of 4 bytes gives
  // 12.
  section.Put(tag).Put(uint32_t{1}).Put(static_cast<uint32_t>(body.size() + 8));
  section.Put(body);
  return std::move(section.out());
}

// Packs the first four characters, the first one highest: "XACH" becomes 0x58414348. The tag must
// have at least four characters.
uint64_t Tag(std::string_view tag) {
  return (uint64_t{uint8_t(tag[0])} << 24) | (uint8_t(tag[1]) << 16) | (uint8_t(tag[2]) << 8) |
         uint8_t(tag[3]);
}

struct Entry {
  uint16_t section;
  uint64_t id;
  std::vector<uint8_t> data;
};

}  // namespace

std::vector<uint8_t> BuildXdbf(const XdbfSpec& spec) {
  std::vector<Entry> entries;
  if (!spec.achievements.empty()) {
    Bytes body;
    body.Put(static_cast<uint16_t>(spec.achievements.size()));
    for (const AchievementSpec& a : spec.achievements) {
      // Each achievement takes 36 bytes, the last 16 of them zero.
      body.Put(a.id).Put(a.label).Put(a.description).Put(a.unachieved).Put(a.image);
      body.Put(a.gamerscore).Put(uint16_t{0}).Put(a.flags);
      for (int i = 0; i < 4; ++i) body.Put(uint32_t{0});
    }
    entries.push_back({kMetadata, Tag("XACH"), Tagged("XACH", std::move(body.out()))});
  }
  if (spec.default_language) {
    Bytes body;
    body.Put(*spec.default_language);
    entries.push_back({kMetadata, Tag("XSTC"), Tagged("XSTC", std::move(body.out()))});
  }
  // The map gives one table per language in ascending order, with the strings inside in
  // description order. It holds pointers into `spec`, which outlives it.
  std::map<uint32_t, std::vector<const StringSpec*>> by_language;
  for (const StringSpec& s : spec.strings) by_language[s.language].push_back(&s);
  for (const auto& [language, strings] : by_language) {
    Bytes body;
    body.Put(static_cast<uint16_t>(strings.size()));
    for (const StringSpec* s : strings) {
      body.Put(s->id).Put(static_cast<uint16_t>(s->text.size())).Put(s->text);
    }
    // The language number serves as the entry's id, which is how a reader picks a table.
    entries.push_back({kStrings, language, Tagged("XSTR", std::move(body.out()))});
  }
  for (const ImageSpec& image : spec.images) {
    entries.push_back({kImage, image.id, SolidPng(image.rgb, image.width, image.height)});
  }

  const uint32_t capacity = static_cast<uint32_t>(entries.size()) + kSpareEntries;
  Bytes file;
  file.Put("XDBF").Put(uint32_t{0x00010000}).Put(capacity);
  file.Put(static_cast<uint32_t>(entries.size())).Put(kFreeCapacity).Put(uint32_t{1});
  // Offsets count from the start of the data area, after both tables with their spare slots. With
  // 2 entries the capacity is 5, so the data starts at 24 + 5 * 18 + 2 * 8 = 130.
  uint32_t offset = 0;
  for (const Entry& e : entries) {
    file.Put(e.section).Put(e.id).Put(offset).Put(static_cast<uint32_t>(e.data.size()));
    offset += static_cast<uint32_t>(e.data.size());
  }
  // Spare slots must have the same 18 bytes as a real entry, or the data would not start where the
  // capacity says.
  for (uint32_t i = 0; i < kSpareEntries; ++i) file.Put(uint16_t{0}).Put(uint64_t{0}).Put(uint64_t{0});
  // The one free range runs from the end of the data to the top of the 32-bit offset space.
  file.Put(offset).Put(0xFFFFFFFF - offset);
  file.Put(uint64_t{0});
  for (const Entry& e : entries) file.Put(e.data);
  return std::move(file.out());
}

}  // namespace zav::fixture
