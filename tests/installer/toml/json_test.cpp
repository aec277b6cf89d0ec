/*
 * Pins down what parse_json accepts, the tree it returns, and the exact text and byte position of
 * its faults. Most tests walk a table of inputs with the expected result beside each. The accepted
 * language is wider than standard JSON in its numbers and in raw control characters within
 * strings, and the tables fix that too. The last test holds the nesting limit from both sides.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "toml/json.h"

namespace installer {
namespace {

TEST(JsonReader, FaultsNameTheirBytePosition) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "bad JSON: unexpected end at byte 0"},
      {"  ", "bad JSON: unexpected end at byte 2"},
      {"[1,]", "bad JSON: unexpected character at byte 3"},
      {"{\"a\":1,", "bad JSON: expected a key at byte 7"},
      {"{\"a\":1,}", "bad JSON: expected a key at byte 7"},
      {"[1 2]", "bad JSON: expected ',' or ']' at byte 3"},
      {"[", "bad JSON: unexpected end at byte 1"},
      {"[1", "bad JSON: expected ',' or ']' at byte 2"},
      {"{", "bad JSON: expected a key at byte 1"},
      {"{\"a\" 1}", "bad JSON: expected ':' at byte 5"},
      {"{\"a\":1 \"b\":2}", "bad JSON: expected ',' or '}' at byte 7"},
      {"{1:2}", "bad JSON: expected a key at byte 1"},
      {"nul", "bad JSON: unexpected word at byte 0"},
      {" trUe", "bad JSON: unexpected word at byte 1"},
      {"truex", "bad JSON: trailing data at byte 4"},
      {"-", "bad JSON: unexpected character at byte 1"},
      {"1.2.3", "bad JSON: unexpected character at byte 5"},
      {"1e", "bad JSON: unexpected character at byte 2"},
      {"e5", "bad JSON: unexpected character at byte 2"},
      {"--1", "bad JSON: unexpected character at byte 3"},
      {"@", "bad JSON: unexpected character at byte 0"},
      {"\"abc", "bad JSON: unterminated string at byte 4"},
      {"\"ab\\", "bad JSON: bad escape at byte 4"},
      {"\"a\\q\"", "bad JSON: bad escape at byte 4"},
      {"\"\\u12\"", "bad JSON: short \\u escape at byte 3"},
      {"\"\\u12G4\"", "bad JSON: bad \\u escape at byte 3"},
      {"\"\\ud83d\\u12\"", "bad JSON: short \\u escape at byte 9"},
      {"\"\\ud83d\\uZZZZ\"", "bad JSON: bad \\u escape at byte 9"},
      {"\"\xFF\"", "bad JSON: invalid UTF-8 in a string"},
      {"{\"\xC3\":1}", "bad JSON: invalid UTF-8 in a string"},
      {"1 2", "bad JSON: trailing data at byte 2"},
      {"\xEF\xBB\xBF{}", "bad JSON: unexpected character at byte 0"},
      {"{} // comment", "bad JSON: trailing data at byte 3"},
      {"\f1", "bad JSON: unexpected character at byte 0"},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = parse_json(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), error) << text;
  }
}

TEST(JsonReader, Numbers) {
  // A leading plus, leading zeros and a dot without digits on one side are accepted, which
  // standard JSON forbids. Too many digits round to the nearest double, and 1e-999 underflows to
  // zero without a fault.
  const std::pair<const char*, double> cases[] = {
      {" 42 ", 42.0}, {"+5", 5.0},     {"007", 7.0},        {".5", 0.5},  {"5.", 5.0},
      {"1E+3", 1000}, {"-2.5e-1", -0.25}, {"12345", 12345.0}, {"0.1", 0.1}, {"1e-999", 0.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& [text, value] : cases) {
    const auto parsed = parse_json(text);
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    ASSERT_NE(parsed->number(), nullptr) << text;
    EXPECT_EQ(*parsed->number(), value) << text;
  }
  EXPECT_EQ(*parse_json("1e999")->number(), INFINITY);
  EXPECT_EQ(*parse_json("-1e999")->number(), -INFINITY);
  // The value is 1e309, just past the range of a double, so the leading zeros lower the exponent
  // but not far enough. Overflow gives infinity and is not a fault.
  EXPECT_EQ(*parse_json("0.0000001e316")->number(), INFINITY);
  // Zero and minus zero compare equal, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(*parse_json("-0")->number()));
}

TEST(JsonReader, StringsAndEscapes) {
  // The pair D83D DE00 joins to 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, four bytes in UTF-8.
  // Half a pair on its own becomes U+FFFD, the bytes EF BF BD, and the text behind it is kept.
  const std::pair<const char*, std::string> cases[] = {
      {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
      {"\"\\ud800x\"", "\xEF\xBF\xBDx"},
      {"\"\\udc00\"", "\xEF\xBF\xBD"},
      {"\"\\u00ff\"", "\xC3\xBF"},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
      {"\"tab\tand\nfeed\"", "tab\tand\nfeed"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
  };
  for (const auto& [text, value] : cases) {
    const auto parsed = parse_json(text);
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    EXPECT_EQ(*parsed->string(), value) << text;
  }
}

TEST(JsonReader, TreesAndMemberLookup) {
  const auto tree = parse_json(
      " {\"sha\": \"abc\", \"tree\": [ {\"path\": \"a/b.txt\", \"size\": 12345, \"ok\": true}, null, false ],"
      " \"a\": 1, \"a\": 2 } ");
  ASSERT_TRUE(tree.has_value()) << tree.error();
  EXPECT_EQ(*json_object_get(*tree, "sha")->string(), "abc");
  // Both members named a stay in the object, which is why its size is 4, and the lookup returns
  // the first.
  EXPECT_EQ(*json_object_get(*tree, "a")->number(), 1.0);
  EXPECT_EQ(tree->object()->size(), 4u);
  const auto& items = *json_object_get(*tree, "tree")->array();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(*json_object_get(items[0], "size")->number(), 12345.0);
  EXPECT_EQ(*json_object_get(items[0], "ok")->boolean(), true);
  EXPECT_EQ(items[1].kind(), JsonValue::Kind::Null);
  EXPECT_EQ(*items[2].boolean(), false);
  EXPECT_EQ(json_object_get(items[0], "missing"), nullptr);
  // Looking into null, an array, a string or a number gives a null pointer, just as a missing
  // member does.
  EXPECT_EQ(json_object_get(items[1], "path"), nullptr);
  EXPECT_EQ(json_object_get(*parse_json("[1]"), "a"), nullptr);
  EXPECT_EQ(json_object_get(*parse_json("\"a\""), "a"), nullptr);
  EXPECT_EQ(json_object_get(*parse_json("3"), "a"), nullptr);
  EXPECT_EQ(parse_json("[]")->array()->size(), 0u);
  EXPECT_EQ(parse_json("{ }")->object()->size(), 0u);
}

TEST(JsonReader, DeepNestingIsRefusedNotOverflowed) {
  const std::string deep(100000, '[');
  const auto parsed = parse_json(deep);
  ASSERT_FALSE(parsed.has_value());
  // The first kJsonMaxDepth brackets are taken and the next is refused. Counting from zero, that
  // bracket stands at offset kJsonMaxDepth.
  EXPECT_EQ(parsed.error(), "bad JSON: nesting too deep at byte " + std::to_string(kJsonMaxDepth));

  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  // Objects are limited as well as arrays.
  EXPECT_FALSE(parse_json(objects).has_value());

  // Exactly kJsonMaxDepth levels must still parse, so the limit is inclusive.
  const std::string allowed = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
  EXPECT_TRUE(parse_json(allowed).has_value());
}

}  // namespace
}  // namespace installer
