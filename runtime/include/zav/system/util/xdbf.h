#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zav/byte_order.h"

// The XDBF (SPA) game-data resource of a title: achievements, strings per
// language and images. All numbers in it are big-endian.
namespace zav::system::util {

inline constexpr uint16_t kXdbfSectionMetadata = 1;
inline constexpr uint16_t kXdbfSectionImage = 2;
inline constexpr uint16_t kXdbfSectionStringTable = 3;

inline constexpr uint64_t kXdbfIdTitleIcon = 0x8000;   // in the image section
inline constexpr uint16_t kXdbfIdTitleName = 0x8000;   // in every string table
inline constexpr uint32_t kXdbfLanguageEnglish = 1;

// Bytes inside the resource; a null buffer or a size of 0 means absent.
struct XdbfBlock {
  const uint8_t* buffer = nullptr;
  size_t size = 0;

  explicit operator bool() const { return buffer != nullptr && size != 0; }
};

// One achievement as the XACH table stores it: 36 bytes, big-endian.
struct XdbfAchievementTableEntry {
  be<uint16_t> id;
  be<uint16_t> label_id;
  be<uint16_t> description_id;
  be<uint16_t> unachieved_id;
  be<uint32_t> image_id;
  be<uint16_t> gamerscore;
  be<uint16_t> unused0;
  be<uint32_t> flags;
  be<uint32_t> unused[4];
};
static_assert(sizeof(XdbfAchievementTableEntry) == 36);

// A view of an XDBF file held elsewhere (the XEX image). Every read is
// checked against the view's size; a damaged file reads as empty.
class XdbfWrapper {
 public:
  XdbfWrapper() = default;
  // Checks the header and the entry table; is_valid() tells the result.
  XdbfWrapper(const uint8_t* data, size_t size);

  bool is_valid() const { return valid_; }
  const uint8_t* data() const { return data_.data(); }
  size_t size() const { return data_.size(); }

  // The entry of that section and id; absent when missing or out of bounds.
  XdbfBlock GetEntry(uint16_t section, uint64_t id) const;
  // The UTF-8 string of that id in the language's XSTR table; empty when missing.
  std::string GetStringTableEntry(uint32_t language, uint16_t string_id) const;
  // The XACH records in table order; empty when there is no table.
  std::vector<XdbfAchievementTableEntry> GetAchievements() const;

 protected:
  // The body of a metadata section after its 12-byte header, when its magic
  // matches the tag; empty otherwise.
  std::span<const uint8_t> Section(uint16_t section, uint64_t id, uint32_t magic) const;

 private:
  std::span<const uint8_t> data_;
  uint64_t data_start_ = 0;
  uint32_t entry_count_ = 0;
  bool valid_ = false;
};

// The game's own XDBF resource, with the lookups a title needs.
class XdbfGameData : public XdbfWrapper {
 public:
  using XdbfWrapper::XdbfWrapper;

  // The title icon (image 0x8000); absent when the resource has none.
  XdbfBlock icon() const;
  // The XSTC default language; English when the resource has none.
  uint32_t default_language() const;
  // `language` when the resource has a string table for it, else the default language.
  uint32_t GetExistingLanguage(uint32_t language) const;
};

}  // namespace zav::system::util
