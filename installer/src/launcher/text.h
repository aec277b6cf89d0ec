#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The launcher's text helpers. Texts are UTF-8 throughout; paths become
// text only through `path_text`.
namespace launcher {

namespace fs = std::filesystem;

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// UTF-16 <-> UTF-8. The lossy forms replace unpaired surrogates (or
// invalid UTF-8) by U+FFFD; the strict form gives nothing for them.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8_lossy(std::u16string_view text);
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

// A path as UTF-8 text and back (on Windows through UTF-16).
std::string path_text(const fs::path& path);
fs::path text_path(std::string_view text);

bool ascii_iequals(std::string_view a, std::string_view b);

// The text without Unicode white space at both ends, or at its end only.
// Bytes that are not UTF-8 count as ordinary characters.
std::string_view trim_unicode(std::string_view text);
std::string_view trim_end_unicode(std::string_view text);

// The pieces between Unicode white-space runs.
std::vector<std::string_view> split_whitespace(std::string_view text);

// The lines of a text: split at "\n", a "\r" just before it dropped with
// it; a final line ending adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace launcher
