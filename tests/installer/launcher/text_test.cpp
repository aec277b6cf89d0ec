/*
 * Checks the text helpers on short byte strings, above all malformed UTF-8, lone surrogates,
 * Unicode blanks and line ends.
 */
#include <gtest/gtest.h>

#include "launcher/text.h"

namespace launcher {
namespace {

TEST(LauncherText, Utf8AndUtf16) {
  EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  // In order: a byte that never occurs, a cut-off sequence, an overlong slash, an encoded
  // surrogate and a value above U+10FFFF.
  for (const char* bad : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
  // The cut-off pair E2 82 gives one replacement character, not one per byte.
  EXPECT_EQ(utf8_lossy("a\xFF" "b\xE2\x82" "c"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c");
  EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x98\x80\xC3\xA9"), (std::u16string{0xD83D, 0xDE00, 0xE9}));
  EXPECT_EQ(utf16_to_utf8_lossy(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xDC00}), std::nullopt);
  EXPECT_EQ(path_text(text_path("dir/caf\xC3\xA9")), "dir/caf\xC3\xA9");
}

TEST(LauncherText, TrimSplitAndLines) {
  EXPECT_EQ(trim_unicode(" \t\xE2\x80\x83x y\xE3\x80\x80\r\n"), "x y");
  EXPECT_EQ(trim_unicode("\xC2\xA0"), "");
  EXPECT_EQ(trim_unicode("\xFF "), "\xFF");
  EXPECT_EQ(trim_end_unicode("  a b \xC2\x85"), "  a b");
  EXPECT_EQ(split_whitespace(" a\xE2\x80\x83 b\t\tc "), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(split_whitespace(" \n ").empty());
  // A CR is dropped only in front of an LF, so the last line keeps its own. A final LF adds no
  // empty line.
  EXPECT_EQ(split_lines("a\r\nb\n\nc\r"), (std::vector<std::string_view>{"a", "b", "", "c\r"}));
  EXPECT_EQ(split_lines("a\n"), (std::vector<std::string_view>{"a"}));
  EXPECT_TRUE(split_lines("").empty());
  EXPECT_TRUE(ascii_iequals("FxAa", "fxaa"));
  EXPECT_FALSE(ascii_iequals("fxaa", "fxa"));
}

}  // namespace
}  // namespace launcher
