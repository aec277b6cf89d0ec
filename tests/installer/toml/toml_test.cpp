/*
 * Checks which texts parse_toml accepts, the tree it builds, and the line and message of each
 * refusal. For accepted texts, dump renders the whole tree as one string, so a single comparison
 * covers keys, order, types and nesting. For refused texts the line and the message are compared
 * separately, and one test checks how text() joins them. The last test holds the depth limits for
 * values and for table headers, with inputs beyond the limit and exactly at it.
 */
#include <gtest/gtest.h>

#include "toml/toml.h"

namespace installer {
namespace {

// A compact rendering of a parsed document: {key=value,...}, strings in
// double quotes, arrays in brackets.
std::string dump(const TomlValue& value);

// Calls the overload for values, which calls back here for nested tables. Entries come out in
// stored order, so the expected strings also fix that order.
std::string dump(const TomlTable& table) {
  std::string out = "{";
  for (const TomlEntry& entry : table.entries) {
    // The opening brace is already in the string, so a length above 1 means that an entry came
    // before. Arrays below use the same test.
    if (out.size() > 1) out += ',';
    // Keys are written without quotes or escapes, so an empty key with the value 3 shows as =3.
    out += entry.key + "=" + dump(entry.value);
  }
  return out + "}";
}

std::string dump(const TomlValue& value) {
  switch (value.kind()) {
    case TomlValue::Kind::String:
      // The content is not escaped either: quotes and backslashes in the expected trees are those
      // of the value itself.
      return "\"" + *value.string() + "\"";
    case TomlValue::Kind::Integer:
      return std::to_string(*value.integer());
    case TomlValue::Kind::Boolean:
      return *value.boolean() ? "true" : "false";
    case TomlValue::Kind::Array: {
      std::string out = "[";
      for (const TomlValue& item : *value.array()) {
        if (out.size() > 1) out += ',';
        out += dump(item);
      }
      return out + "]";
    }
    case TomlValue::Kind::Table:
      return dump(*value.table());
  }
  // Each case above returns, so this is reached only by a kind that the switch does not list.
  return "?";
}

struct Accepted {
  const char* text;
  const char* tree;
};

TEST(TomlReader, AcceptedDocuments) {
  // The reader is more lenient than standard TOML in places: a repeated [a] adds to the table, a
  // header may extend an inline table, [[x]] may append to an array of plain values, and 007 is a
  // decimal 7. Underscores are dropped, even right after 0x. A sub-table header such as [step.env]
  // goes into the newest element of its array.
  const Accepted cases[] = {
      {"", "{}"},
      {"\n\n# only a comment\n  \t\n", "{}"},
      {"a = 1\r\nb = 2\r\n", "{a=1,b=2}"},
      {"a = 1 # note", "{a=1}"},
      {"[a.b]\nc = 1", "{a={b={c=1}}}"},
      {"[a]\nx = 1\n[a]\ny = 2", "{a={x=1,y=2}}"},
      {"a = { x = 1 }\n[a]\ny = 2", "{a={x=1,y=2}}"},
      {"[[step]]\nid = 'a'\n[[step]]\nid = 'b'", "{step=[{id=\"a\"},{id=\"b\"}]}"},
      {"[[step]]\n[step.env]\nK = 'v'", "{step=[{env={K=\"v\"}}]}"},
      {"[[step]]\nid = 'a'\n[[step]]\n[step.env]\nK = 'v'", "{step=[{id=\"a\"},{env={K=\"v\"}}]}"},
      {"[p]\na = 1\n[q]\na = 1", "{p={a=1},q={a=1}}"},
      {"A = 1\na = 2", "{A=1,a=2}"},
      {"n = 1_000", "{n=1000}"},
      {"n = 0xff\nm = -0x10\no = +5\np = 007\nq = 0x_F_f", "{n=255,m=-16,o=5,p=7,q=255}"},
      {"n = 9223372036854775807\nm = -9223372036854775807", "{n=9223372036854775807,m=-9223372036854775807}"},
      {"b = true\nc = false", "{b=true,c=false}"},
      {"s = 'C:\\dir'", "{s=\"C:\\dir\"}"},
      {"s = \"\\u00e9\\t\\\"\\\\\"", "{s=\"\xC3\xA9\t\"\\\"}"},
      {"s = \"caf\xC3\xA9\"", "{s=\"caf\xC3\xA9\"}"},
      {"a = [\n  1, # one\n  2,\n]", "{a=[1,2]}"},
      {"a = [ [1, 'x'], { k = true }, [] ]", "{a=[[1,\"x\"],{k=true},[]]}"},
      {"t = {}", "{t={}}"},
      {"\"quoted key\" = 1\n'lit.key' = 2\n\"\" = 3\n123 = 4", "{quoted key=1,lit.key=2,=3,123=4}"},
      {"[ a . \"b c\" ]\nx = 1", "{a={b c={x=1}}}"},
      {"x = [1]\n[[x]]\ny = 2", "{x=[1,{y=2}]}"},
      {"[t]   # header comment\nk = 'v'", "{t={k=\"v\"}}"},
  };
  for (const Accepted& c : cases) {
    const auto parsed = parse_toml(c.text);
    // Ends the test on a refusal, because there would be no tree to dump.
    ASSERT_TRUE(parsed.has_value()) << c.text << " -> " << parsed.error().text();
    EXPECT_EQ(dump(*parsed), c.tree) << c.text;
  }
}

struct Refused {
  const char* text;
  uint64_t line;
  const char* message;
};

TEST(TomlReader, RefusedDocumentsNameLineAndFault) {
  const Refused cases[] = {
      {"a = 'x' 'y'", 1, "unexpected ''' after value"},
      {"a.b = 1", 1, "dotted keys are not supported; use a [table] header"},
      {"x = 1\n[x]", 2, "'x' is not a table"},
      {"x = 1\n[[x]]", 2, "'x' is not an array of tables"},
      {"x = []\n[x.y]", 2, "'x' is not a table"},
      {"x = [1]\n[x.y]", 2, "'x' is not a table"},
      {"a = 1\na = 2\n", 2, "duplicate key 'a'"},
      {"a = 1\na = 2", 2, "duplicate key 'a'"},
      {"a = 1\na = [\n2]\n", 3, "duplicate key 'a'"},
      {"n = 0XFF", 1, "unsupported number '0XFF'"},
      {"n = 1e3", 1, "unsupported number '1e3'"},
      {"n = 9223372036854775808", 1, "unsupported number '9223372036854775808'"},
      {"n = -9_223_372_036_854_775_808", 1, "unsupported number '-9223372036854775808'"},
      {"n = 0x", 1, "unsupported number '0x'"},
      {"n = +", 1, "unsupported number '+'"},
      {"n = 0b101", 1, "unsupported number '0b101'"},
      {"n = 1.5", 1, "unexpected '.' after value"},
      {"d = 1979-05-27", 1, "unexpected '-' after value"},
      {"b = trueish", 1, "unexpected 'i' after value"},
      {"b = True", 1, "expected a value"},
      {"b = inf", 1, "expected a value"},
      {"b =", 1, "expected a value"},
      {"s = \"\\ud800\"", 1, "bad code point"},
      {"s = \"\\b\"", 1, "unknown escape in string"},
      {"s = \"\\U0001F600\"", 1, "unknown escape in string"},
      {"s = \"ab\\", 1, "unknown escape in string"},
      {"s = \"\\u12\"", 1, "bad \\u"},
      {"s = \"\\u12g4\"", 1, "bad \\u escape"},
      {"s = \"\\u12", 1, "bad \\u"},
      {"s = \"\\uzzzz\"", 1, "bad \\u escape"},
      {"s = \"abc\nt = 1", 1, "unterminated string"},
      {"s = 'abc", 1, "unterminated string"},
      {"s = \"\"\"x\"\"\"", 1, "multi-line strings are not supported"},
      {"s = '''x'''", 1, "unexpected ''' after value"},
      {"a = [1 2]", 1, "expected ',' or ']' in array"},
      {"a = [1,\n2", 2, "expected ',' or ']' in array"},
      {"t = { a = 1, }", 1, "expected a key"},
      {"t = { a = 1,\nb = 2 }", 1, "expected a key"},
      {"t = { a = 1\n}", 1, "expected ',' or '}' in inline table"},
      {"t = { a.b = 1 }", 1, "expected '=' in inline table"},
      {"t = { a = 1, a = 2 }", 1, "duplicate key 'a'"},
      {"t = { a = 1", 1, "expected ',' or '}' in inline table"},
      {"\n\nkey\n", 3, "expected '=' after 'key'"},
      {"key", 1, "expected '=' after 'key'"},
      {"key 1", 1, "expected '=' after 'key'"},
      {"[]", 1, "expected a key"},
      {"[a", 1, "bad table header"},
      {"[a b]", 1, "bad table header"},
      {"[[a]", 1, "expected ']]'"},
      {"[[a] ]", 1, "expected ']]'"},
      {"[a] x = 1", 1, "unexpected 'x' after value"},
      {"\xEF\xBB\xBF" "a = 1", 1, "expected a key"},
      {"= 1", 1, "expected a key"},
      {"a = 1 \xC3\xA9", 1, "unexpected '\xC3\x83' after value"},
  };
  for (const Refused& c : cases) {
    const auto parsed = parse_toml(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().line, c.line) << c.text;
    // The message alone, without the line prefix that text() puts in front.
    EXPECT_EQ(parsed.error().message, c.message) << c.text;
  }
}

TEST(TomlReader, ErrorTextCarriesTheLine) {
  const auto parsed = parse_toml("a = 1\n\n\n\n\n\nb = [1 2]\n");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().text(), "line 7: expected ',' or ']' in array");
}

TEST(TomlReader, DeepNestingIsRefusedNotOverflowed) {
  std::string text = "a = ";
  for (int i = 0; i < 100000; ++i) text += '[';
  const auto parsed = parse_toml(text);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().message, "values nest too deeply");

  // Inline tables nest by another route than arrays and must be stopped too.
  std::string tables = "t = ";
  for (int i = 0; i < 100000; ++i) tables += "{a=";
  EXPECT_FALSE(parse_toml(tables).has_value());

  // Every key of a header is one more table level.
  for (const char* open : {"[", "[["}) {
    std::string header = open;
    header += "a";
    for (int i = 0; i < 100000; ++i) header += ".a";
    // The second character tells the two forms apart: it is the terminating NUL for "[" and a
    // bracket for "[[", so the header is closed with as many brackets as it was opened with.
    const auto deep = parse_toml(header + (open[1] ? "]]" : "]") + "\nx = 1\n");
    ASSERT_FALSE(deep.has_value()) << open;
    EXPECT_EQ(deep.error().message, "table header nests too deeply");
  }
  std::string longest = "[a";
  // Starts at 1 because the first a is already there. The header then has exactly kTomlMaxDepth
  // keys, the longest that is accepted.
  for (unsigned i = 1; i < kTomlMaxDepth; ++i) longest += ".a";
  EXPECT_TRUE(parse_toml(longest + "]\nx = 1").has_value());

  // Likewise kTomlMaxDepth arrays, one inside the other, are still within the limit.
  std::string allowed = "a = ";
  for (unsigned i = 0; i < kTomlMaxDepth; ++i) allowed += '[';
  for (unsigned i = 0; i < kTomlMaxDepth; ++i) allowed += ']';
  EXPECT_TRUE(parse_toml(allowed).has_value());
}

}  // namespace
}  // namespace installer
