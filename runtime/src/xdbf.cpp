/*
 * Reads an XDBF resource in place: a header, an entry table, a free table and then the data. The
 * constructor checks the layout once, and GetEntry finds a block by section and id. Section builds
 * on it by checking the block's magic and stripping its header, and the string, achievement and
 * language getters parse what remains. Blocks and spans point into the caller's buffer, which must
 * outlive them. Missing or damaged data gives an empty result or a default, not an error.
 */
#include "zav/system/util/xdbf.h"

#include <algorithm>
#include <cstring>

#include "byte_reader.h"
#include "runtime_log.h"

namespace zav::system::util {
namespace {

using runtime::ByteReader;

constexpr uint32_t kMagic = 0x58444246;  // "XDBF"
constexpr uint32_t kHeaderSize = 0x18;
constexpr uint32_t kEntrySize = 18;
constexpr uint32_t kFreeEntrySize = 8;
constexpr uint32_t kSectionHeaderSize = 12;
constexpr uint32_t kTagAchievements = 0x58414348;  // "XACH"
constexpr uint32_t kTagStrings = 0x58535452;       // "XSTR"
constexpr uint32_t kTagDefaultLanguage = 0x58535443;  // "XSTC"

}  // namespace

// On bad input the wrapper stays invalid and lookups come back empty. Null or empty data is
// accepted without a warning.
XdbfWrapper::XdbfWrapper(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return;
  ByteReader reader({data, size});
  const uint32_t magic = reader.U32BE(0);
  const uint32_t entry_capacity = reader.U32BE(0x08);
  const uint32_t entry_count = reader.U32BE(0x0C);
  const uint32_t free_capacity = reader.U32BE(0x10);
  // Data starts after both tables at full capacity, not after the used entries. With 512 slots in
  // each, that is 24 + 512 * 18 + 512 * 8 = 13336.
  const uint64_t data_start =
      kHeaderSize + uint64_t{entry_capacity} * kEntrySize + uint64_t{free_capacity} * kFreeEntrySize;
  if (!reader.ok() || magic != kMagic) {
    ZAV_LOG_WARN(RuntimeLogCategory(), "XDBF resource has no XDBF header");
    return;
  }
  if (entry_count > entry_capacity || data_start > size) {
    ZAV_LOG_WARN(RuntimeLogCategory(), "XDBF resource tables ({} of {} entries) exceed its {} bytes",
                 entry_count, entry_capacity, size);
    return;
  }
  data_ = {data, size};
  data_start_ = data_start;
  entry_count_ = entry_count;
  valid_ = true;
}

XdbfBlock XdbfWrapper::GetEntry(uint16_t section, uint64_t id) const {
  if (!valid_) return {};
  ByteReader reader(data_);
  for (uint32_t i = 0; i < entry_count_; ++i) {
    const uint64_t at = kHeaderSize + uint64_t{i} * kEntrySize;
    // An entry packs a 2-byte section, an 8-byte id, a 4-byte offset and a 4-byte size, 18 bytes
    // in all.
    if (reader.U16BE(at) != section || reader.U64BE(at + 2) != id) continue;
    // Stored offsets count from the start of the data area, not of the resource.
    const uint64_t offset = data_start_ + reader.U32BE(at + 10);
    const uint32_t size = reader.U32BE(at + 14);
    if (!reader.Has(offset, size)) {
      ZAV_LOG_WARN(RuntimeLogCategory(), "XDBF entry {}/0x{:X} lies past the resource end", section,
                   id);
      return {};
    }
    return {data_.data() + offset, size};
  }
  return {};
}

std::span<const uint8_t> XdbfWrapper::Section(uint16_t section, uint64_t id, uint32_t magic) const {
  const XdbfBlock block = GetEntry(section, id);
  ByteReader reader({block.buffer, block.size});
  if (!block || reader.U32BE(0) != magic || !reader.ok()) return {};
  // The min keeps the length from wrapping: a block of 8 bytes gives 0 rather than a huge count.
  return reader.Bytes(kSectionHeaderSize, block.size - std::min<size_t>(block.size, kSectionHeaderSize));
}

std::string XdbfWrapper::GetStringTableEntry(uint32_t language, uint16_t string_id) const {
  ByteReader table(Section(kXdbfSectionStringTable, language, kTagStrings));
  const uint16_t count = table.U16BE(0);
  // Records follow the 2-byte count. Each has an id, a length and its text, so a 5-byte string at
  // 2 puts the next record at 11.
  uint64_t at = 2;
  for (uint32_t i = 0; i < count && table.ok(); ++i) {
    const uint16_t id = table.U16BE(at);
    const uint16_t length = table.U16BE(at + 2);
    const std::span<const uint8_t> text = table.Bytes(at + 4, length);
    // The ok test rejects text that runs past the table. A missing id gives an empty string, just
    // as an empty entry does.
    if (table.ok() && id == string_id) return std::string(text.begin(), text.end());
    at += 4 + uint64_t{length};
  }
  return {};
}

std::vector<XdbfAchievementTableEntry> XdbfWrapper::GetAchievements() const {
  ByteReader table(Section(kXdbfSectionMetadata, kTagAchievements, kTagAchievements));
  const uint16_t count = table.U16BE(0);
  const std::span<const uint8_t> records =
      table.Bytes(2, uint64_t{count} * sizeof(XdbfAchievementTableEntry));
  if (!table.ok() || count == 0) {
    if (count != 0) ZAV_LOG_WARN(RuntimeLogCategory(), "XDBF achievement table is truncated");
    return {};
  }
  std::vector<XdbfAchievementTableEntry> entries(count);
  // Records are copied as raw bytes, with no byte swapping here.
  std::memcpy(entries.data(), records.data(), records.size());
  return entries;
}

XdbfBlock XdbfGameData::icon() const { return GetEntry(kXdbfSectionImage, kXdbfIdTitleIcon); }

uint32_t XdbfGameData::default_language() const {
  ByteReader body(Section(kXdbfSectionMetadata, kTagDefaultLanguage, kTagDefaultLanguage));
  const uint32_t language = body.U32BE(0);
  // English is the fallback when the block is absent or too short.
  return body.ok() ? language : kXdbfLanguageEnglish;
}

uint32_t XdbfGameData::GetExistingLanguage(uint32_t language) const {
  if (GetEntry(kXdbfSectionStringTable, language)) return language;
  // The default is returned without checking that it has a string table.
  return default_language();
}

}  // namespace zav::system::util
