#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by the installer's readers and utilities. Texts are
// UTF-8 throughout; paths become text only through `path_text`.
namespace installer {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

// UTF-16 <-> UTF-8. The lossy forms replace unpaired surrogates (or
// invalid UTF-8) by U+FFFD; the strict form gives nothing for them.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8_lossy(std::u16string_view text);
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

// The program's arguments after its name as UTF-8 text (on Windows from
// the UTF-16 arguments of wmain).
std::vector<std::string> arguments_text(int argc, char** argv);
std::vector<std::string> arguments_text(int argc, wchar_t** argv);

// A path as UTF-8 text and back (on Windows through UTF-16).
std::string path_text(const std::filesystem::path& path);
std::filesystem::path text_path(std::string_view text);

char ascii_lower(char c);
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

// The text without Unicode white space at both ends.
std::string_view trim_unicode(std::string_view text);

// The first line of `rest`, which then holds what follows it: the text up
// to a "\n" or the end, without a "\r" at its end, so that files with
// CR-LF line ends read as those with LF.
std::string_view take_line(std::string_view& rest);

// The byte shown as the character with that code (Latin-1), in UTF-8.
std::string char_of_byte(unsigned char byte);

// An unsigned 64-bit decimal number (one leading "+" allowed). The reasons:
// "cannot parse integer from empty string", "invalid digit found in
// string", "number too large to fit in target type".
std::expected<uint64_t, std::string> parse_unsigned(std::string_view text);

// Fills a message template: each "{}" takes the next value; "{{" and "}}"
// stand for literal braces.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace installer
