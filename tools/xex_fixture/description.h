/*
 * Carries the parsed description to the writers as plain data. FixtureSpec is the root and owns
 * the rest by value: libraries hold their imports, and the optional XdbfSpec holds strings,
 * achievements and images. The initializers stand until something sets another value, and
 * std::optional marks the fields whose absence changes the output instead of meaning zero.
 */
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zav/error.h"

// The fixture description: what one XEX2 test file holds. The text format is
// documented in tools/xex_fixture/FORMAT.md.
namespace zav::fixture {

using Key = std::array<uint8_t, 16>;

enum class Compression { kNone, kBasic };
enum class Encryption { kNone, kRetail, kDevkit, kCustom };

struct ImportSpec {
  bool is_function = true;
  uint16_t ordinal = 0;
  std::string label;
};

struct LibrarySpec {
  std::string name;
  uint32_t version = 0;
  uint32_t min_version = 0;
  std::vector<ImportSpec> imports;
};

struct PdataSpec {
  std::string target;  // symbol or address
  // When absent, the writer takes the symbol's size, or else the distance to the next function or
  // the end of the code.
  std::optional<uint32_t> length;  // in instructions
  uint32_t prolog = 0;
  uint32_t type = 1;  // bits 30-31
};

struct StringSpec {
  uint32_t language = 0;
  uint16_t id = 0;
  std::string text;
};

struct AchievementSpec {
  uint16_t id = 0, label = 0, description = 0, unachieved = 0;
  uint32_t image = 0;
  uint16_t gamerscore = 0;
  uint32_t flags = 0;
};

struct ImageSpec {
  uint64_t id = 0;
  uint32_t rgb = 0, width = 1, height = 1;
};

struct XdbfSpec {
  std::optional<uint32_t> default_language;
  std::vector<StringSpec> strings;
  std::vector<AchievementSpec> achievements;
  std::vector<ImageSpec> images;
};

struct FixtureSpec {
  uint32_t base = 0x82000000;
  std::string entry;  // symbol or address; empty: _start, else the start of .text
  std::optional<uint32_t> title_id;
  uint32_t version = 0, base_version = 0, media_id = 0;
  uint32_t disc_number = 1, disc_count = 1;
  uint32_t module_flags = 0x1;
  uint32_t timestamp = 0x5F5E1000;
  std::optional<uint32_t> stack_size;
  // Must not be 0: the writer divides by it when it rounds addresses and counts pages.
  uint32_t page_size = 0x10000;
  Compression compression = Compression::kNone;
  Encryption encryption = Encryption::kNone;
  Key custom_key{};
  // Encrypts the payload; the file stores this key encrypted under the one that `encryption`
  // selects.
  Key session_key = {0x5A, 0x41, 0x56, 0x2D, 0x66, 0x69, 0x78, 0x74,
                     0x75, 0x72, 0x65, 0x2D, 0x6B, 0x65, 0x79, 0x21};
  // Gives each function symbol of .text a record; an entry in `pdata` for the same address
  // replaces it.
  bool pdata_auto = true;
  std::vector<PdataSpec> pdata;
  std::string assembly;
  std::vector<LibrarySpec> libraries;
  std::optional<XdbfSpec> xdbf;
};

// Parses a description; `base_folder` resolves asm_file paths.
Expected<FixtureSpec> ParseDescription(std::string_view text,
                                       const std::filesystem::path& base_folder);

}  // namespace zav::fixture
