/*
 * Pins what the text escapers write into C++ string literals and CMake quoted arguments, and which
 * names pass as identifiers.
 */
#include <gtest/gtest.h>

#include "codegen/output/text_escape.h"

namespace zav::codegen {
namespace {

TEST(TextEscape, CppStringLiteralContents) {
  EXPECT_EQ(EscapeCppString("game:/bin/net.xex"), "game:/bin/net.xex");
  EXPECT_EQ(EscapeCppString(R"(a"b\c)"), R"(a\"b\\c)");
  // An octal escape ends after three digits, so the 1 after the tab stays a character of its own:
  // \0111 reads as \011 and 1.
  EXPECT_EQ(EscapeCppString("a\nb\t1\x7f"), "a\\012b\\0111\\177");
  EXPECT_EQ(EscapeCppString("\xc3\xa9"), "\xc3\xa9");
}

TEST(TextEscape, CmakeQuotedArgumentContents) {
  EXPECT_EQ(EscapeCmakeString("out/net"), "out/net");
  // The escaped $ keeps CMake from expanding ${X} as a variable.
  EXPECT_EQ(EscapeCmakeString(R"(a"b\c${X})"), R"(a\"b\\c\${X})");
  EXPECT_EQ(EscapeCmakeString("a\nb\r\tc;d"), "a\\nb\\r\\tc;d");
}

TEST(TextEscape, Identifiers) {
  for (const char* name : {"game", "_x", "sub_82000000", "A1"}) EXPECT_TRUE(IsIdentifier(name)) << name;
  for (const char* name : {"", "1a", "a-b", "a b", "../x", "a\"", "xboxkrnl.exe@51", "\xc3\xa9"}) {
    EXPECT_FALSE(IsIdentifier(name)) << name;
  }
}

}  // namespace
}  // namespace zav::codegen
