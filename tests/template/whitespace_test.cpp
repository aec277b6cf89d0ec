/*
 * Pins which whitespace around tags reaches the output and when "##" starts a statement. Each test
 * is a table run through ExpectRenders, with the exact newlines as the point of most rows. The
 * tests come in pairs, one for where a rule applies and one for where it must not.
 */
#include <gtest/gtest.h>

#include "render_helpers.h"

namespace {

using template_test::ExpectRenders;

// A dash strips spaces, tabs and newlines, on its own side only: "a \n\t {{- x }} \n" gives "a1
// \n".
TEST(WhitespaceControl, DashTrimsTheAdjacentTextOnly) {
  ExpectRenders({
      {"a  {{- x -}}  b", R"({"x": 1})", "a1b"},
      {"a \n\t {{- x }} \n", R"({"x": 1})", "a1 \n"},
      {"a\n  {%- if true -%}\n  b\n{%- endif %}\n", "{}", "ab\n"},
      {"x \n{#- c -#}\n y", "{}", "xy"},
      {"x {# c -#} y {#- c #} z", "{}", "x y z"},
      // Only the text directly before or after the tag: an empty run between
      // two tags protects the text further away.
      {"a {{ x }}{{- x }}", R"({"x": 1})", "a 11"},
      {"{{ x -}}{{ x }} b", R"({"x": 1})", "11 b"},
      {"{% for x in xs -%}\n  {{ x }}\n{%- endfor %}", R"({"xs": [1, 2]})", "12"},
  });
}

TEST(WhitespaceControl, NothingIsTrimmedWithoutADash) {
  ExpectRenders({
      {"{% if true %}\nA\n{% endif %}\n", "{}", "\nA\n\n"},
      {"  {% if true %}A{% endif %}  ", "{}", "  A  "},
      {"{# note #}\n", "{}", "\n"},
  });
}

// A statement line vanishes together with its line ending, including "\r\n", while text lines keep
// theirs. That is why the rows with "## endif\n" leave no blank line behind.
TEST(LineStatements, HashHashInColumnZeroIsAStatementLine) {
  ExpectRenders({
      {"## for x in xs\n- {{ x }}\n## endfor\nend", R"({"xs": ["a", "b"]})", "- a\n- b\nend"},
      {"## if flag\nyes\n## else\nno\n## endif\n", R"({"flag": false})", "no\n"},
      {"x\n## if true\ny\n## endif", "{}", "x\ny\n"},
      {"##   if   flag   \nA\n##endif\n", R"({"flag": 1})", "A\n"},
      {"{% for x in xs %}\n## if loop.is_last\nlast={{ x }}\n## endif\n{% endfor %}", R"({"xs": [1, 2]})",
       "\n\nlast=2\n"},
      {"## if true\r\nA\r\n## endif\r\n", "{}", "A\r\n"},
      {R"(## set s = "a##b"
{{ s }})", "{}", "a##b"},
  });
}

// In the last row "##" begins the text after a tag but not a source line, so it stays text.
TEST(LineStatements, HashHashElsewhereIsText) {
  ExpectRenders({
      {"  ## if x\n", "{}", "  ## if x\n"},
      {"a ## b\n#define CAT(a, b) a##b\n", "{}", "a ## b\n#define CAT(a, b) a##b\n"},
      {"# single\n", "{}", "# single\n"},
      {"{{ x }}## if y\n", R"({"x": 1})", "1## if y\n"},
  });
}

}  // namespace
