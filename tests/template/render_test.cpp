/*
 * Pins what the engine prints for expressions, operators, conditions, loops, variables and
 * built-in functions. Nearly all tests are tables of template, JSON data and expected output
 * handed to ExpectRenders, which uses a new environment for each row, so no row can affect
 * another. The last test works with an environment directly, because it renders one parsed
 * template several times.
 */
#include <gtest/gtest.h>

#include "render_helpers.h"

namespace {

using template_test::ExpectRenders;
using template_test::RenderCase;

// Strings print without quotes at the top level but as JSON inside an array or object, so "a" in
// arr keeps its quotes. Null prints nothing on its own, and markup characters are not escaped. The
// value of u is the largest unsigned 64-bit integer, which would print wrongly if it passed
// through a signed or floating type.
TEST(Render, ExpressionsPrintTheirValues) {
  ExpectRenders({
      {"plain text", "{}", "plain text"},
      {"{{ name }}", R"({"name": "Ann"})", "Ann"},
      {"{{ a.b.c }}", R"({"a": {"b": {"c": 5}}})", "5"},
      {"{{ xs.1 }}-{{ fns.0.name }}", R"({"xs": ["a", "b"], "fns": [{"name": "f"}]})", "b-f"},
      {"{{ i }}|{{ u }}|{{ f }}|{{ t }}|{{ n }}|{{ arr }}|{{ obj }}",
       R"({"i": -3, "u": 18446744073709551615, "f": 1.5, "t": true, "n": null, "arr": [1, "a"], "obj": {"k": 1}})",
       R"(-3|18446744073709551615|1.5|true||[1,"a"]|{"k":1})"},
      {"{{ s }}", R"({"s": "<a href=\"x\">&amp;</a>"})", R"(<a href="x">&amp;</a>)"},
      {R"({{ "str" }}{{ 42 }}{{ 2.5 }}{{ true }}{{ null }}{{ [1, "b"] }}{{ [] }})", "{}", R"(str422.5true[1,"b"][])"},
      {R"({{ "q\"uote\\ \u00e9" }})", "{}", "q\"uote\\ \xc3\xa9"},
      {"{ x } ${VAR} #x a ## b {x}}", "{}", "{ x } ${VAR} #x a ## b {x}}"},
      {"a{# comment {{ x }} %} #}b", "{}", "ab"},
      {"\xc3\xa9{{ s }}", R"({"s": "\u00fc"})", "\xc3\xa9\xc3\xbc"},
  });
}

// Subtraction groups from the left, so 10 - 4 - 3 is 3 and not 9, and dividing two integers may
// give a fraction. A sum that leaves the signed 64-bit range becomes floating point, while
// -9223372036854775807 - 1 still fits and stays an integer. The operators and, or yield a boolean:
// "a or b" with b = "x" prints true, not x.
TEST(Render, OperatorsFollowTheirPrecedence) {
  ExpectRenders({
      {R"({{ "DLL_" + name + "_X" }})", R"({"name": "Ann"})", "DLL_Ann_X"},
      {"{{ 1 + 2 * 3 }} {{ (1 + 2) * 3 }} {{ 7 % 3 }} {{ 7 / 2 }} {{ 10 - 4 - 3 }} {{ -x }} {{ - -x }}",
       R"({"x": 5})", "7 9 1 3.5 3 -5 5"},
      {"{{ 9223372036854775807 + 1 }} {{ 1.5 * 2 }} {{ -9223372036854775807 - 1 }}", "{}",
       "9.223372036854776e+18 3.0 -9223372036854775808"},
      {R"({{ 1 < 2 }}{{ 2 <= 2 }}{{ 3 > 4 }}{{ 4 >= 5 }}{{ "a" != "b" }}{{ 1 == 1.0 }}{{ "a" < "b" }})", "{}",
       "truetruefalsefalsetruetruetrue"},
      {"{{ 1 + 1 == 2 and 2 * 2 == 4 }}", "{}", "true"},
      {R"({{ 2 in [1, 2] }}{{ "z" in xs }}{{ not 1 in [1] }})", R"({"xs": ["a"]})", "truefalsefalse"},
      {"{{ a or b }}{{ a and b }}{{ not a }}", R"({"a": 0, "b": "x"})", "truefalsetrue"},
      // The right operand is not evaluated once the left one decides.
      {"{{ true or missing }}{{ false and missing }}", "{}", "truefalse"},
  });
}

TEST(Render, ConditionsChooseOneBranch) {
  const char* chain = "{% if n == 1 %}one{% else if n == 2 %}two{% else if n > 5 %}big{% else %}other{% endif %}";
  // Reads as ((not a) and b) or c. The row with a true, b false and c true tells the groupings
  // apart: it gives T here, but not a and (b or c) would give F.
  const char* logic = "{% if not a and b or c %}T{% else %}F{% endif %}";
  // In the row that walks vals, each digit is the truth of the value at the same place. Both 0 and
  // 0.0 are false, as are null and the empty array and object, while -1, 0.5 and [0] are true. The
  // final row checks that an else belongs to the innermost open if: a is 1 and b is 0, so the
  // inner else prints "a".
  ExpectRenders({
      {"{% if flag %}yes{% endif %}", R"({"flag": true})", "yes"},
      {"{% if flag %}yes{% endif %}", R"({"flag": false})", ""},
      {chain, R"({"n": 1})", "one"},
      {chain, R"({"n": 2})", "two"},
      {chain, R"({"n": 9})", "big"},
      {chain, R"({"n": 3})", "other"},
      {logic, R"({"a": false, "b": true, "c": false})", "T"},
      {logic, R"({"a": true, "b": true, "c": false})", "F"},
      {logic, R"({"a": true, "b": false, "c": true})", "T"},
      {"{% for v in vals %}{% if v %}1{% else %}0{% endif %}{% endfor %}",
       R"({"vals": [0, 1, -1, 0.0, 0.5, "", "x", [], [0], {}, {"a": 1}, null, true, false]})",
       "01101110101010"},
      {"{% if a %}{% if b %}ab{% else %}a{% endif %}{% else %}-{% endif %}", R"({"a": 1, "b": 0})", "a"},
  });
}

// The nested rows case reads loop.index again after the inner endfor. It prints "0a1b/0|0c/1|",
// which shows that the inner loop has its own counter and that the outer one is back in force once
// it ends.
TEST(Render, LoopsOverArraysAndObjects) {
  ExpectRenders({
      {"{% for x in xs %}{{ loop.index }}{{ loop.index1 }}{{ x }}{% if loop.is_first %}F{% endif %}"
       "{% if loop.is_last %}L{% endif %};{% endfor %}",
       R"({"xs": ["a", "b", "c"]})", "01aF;12b;23cL;"},
      // Objects iterate in nlohmann::json's key order, which is sorted.
      {"{% for k, v in obj %}{{ k }}={{ v }}{% if not loop.is_last %},{% endif %}{% endfor %}",
       R"({"obj": {"b": 2, "a": 1, "c": 3}})", "a=1,b=2,c=3"},
      {"{% for row in rows %}{% for c in row %}{{ loop.index }}{{ c }}{% endfor %}/{{ loop.index }}|{% endfor %}",
       R"({"rows": [["a", "b"], ["c"]]})", "0a1b/0|0c/1|"},
      {"{% for x in xs %}{% for y in xs %}{{ x }}{{ y }} {% endfor %}{% endfor %}", R"({"xs": [1, 2]})",
       "11 12 21 22 "},
      {"{% for x in xs %}never{% endfor %}{% for k, v in o %}never{% endfor %}", R"({"xs": [], "o": {}})", ""},
      {"{% for fn in functions %}{% if not fn.below or fn.imp %}{{ fn.a }},{% endif %}{% endfor %}",
       R"({"functions": [{"a": "0x1", "below": false, "imp": false}, {"a": "0x2", "below": true, "imp": false},
                         {"a": "0x3", "below": true, "imp": true}]})",
       "0x1,0x3,"},
      // A loop name hides a data member of the same name only inside the loop.
      {"{% for x in xs %}{{ x }}{% endfor %}{{ x }}", R"({"x": "data", "xs": [1]})", "1data"},
  });
}

// A set takes effect from its own position on, so the same name prints "Ann" before it and "Bo"
// after it. Unlike a loop name, a variable set inside a loop body outlives the loop: last is still
// "b" after endfor.
TEST(Render, SetDefinesVariablesForTheRestOfTheTemplate) {
  ExpectRenders({
      {R"({% set greeting = "Hi " + name %}{{ greeting }})", R"({"name": "Ann"})", "Hi Ann"},
      {R"({{ name }}{% set name = "Bo" %}{{ name }})", R"({"name": "Ann"})", "AnnBo"},
      {"{% for x in xs %}{% set last = x %}{% endfor %}{{ last }}", R"({"xs": ["a", "b"]})", "b"},
      // Replacing the variable a loop walks leaves that loop intact.
      {"{% set xs = [1, 2] %}{% for x in xs %}{% set xs = 0 %}{{ x }}{% endfor %}{{ xs }}", "{}", "120"},
  });
}

// The rows settle cases that are easy to change by accident. The function default replaces only a
// missing value, so n, which is 0, stays 0. Text put in by replace is not searched again, so "aaa"
// with a turned into aa ends at six letters. A malformed path such as "a..b" makes exists return
// false instead of raising an error, and exists also sees loop names. Rounding to 0 places prints
// 3, not 3.0.
TEST(Render, BuiltinFunctions) {
  const char* data = R"({"xs": ["a", "b", "c"], "obj": {"a": 1, "b": 2}, "name": "Ann", "n": 0})";
  const std::vector<RenderCase> cases = {
      {R"({{ length(xs) }}{{ length("abcd") }}{{ length(obj) }})", data, "342"},
      {"{{ first(xs) }}{{ last(xs) }}", data, "ac"},
      {R"({{ upper("aBc") }}{{ lower("AbC") }})", data, "ABCabc"},
      {R"({{ join(xs, ", ") }}|{{ join([1, 2.5, "x", null], "-") }}|{{ join([], "-") }})", data, "a, b, c|1-2.5-x-|"},
      {R"({{ replace("a-b-c", "-", "+") }} {{ replace("aaa", "a", "aa") }} {{ replace("abc", "", "x") }})", data,
       "a+b+c aaaaaa abc"},
      {R"({{ default(missing, "fb") }}{{ default(name, "fb") }}{{ default(missing.deep, 3) }}{{ default(n, 7) }})",
       data, "fbAnn30"},
      {R"({{ exists("name") }}{{ exists("obj.a") }}{{ exists("nope") }}{{ exists("xs.5") }}{{ exists("a..b") }})",
       data, "truetruefalsefalsefalse"},
      {R"({% for x in xs %}{{ exists("x") }}{% endfor %})", data, "truetruetrue"},
      {R"({{ at(obj, "b") }}{{ at(xs, 1) }})", data, "2b"},
      {"{% for i in range(3) %}{{ i }}{% endfor %}{{ range(0) }}", data, "012[]"},
      {R"({{ int("42") + 1 }} {{ int(3.9) }} {{ int(-2) }} {{ float("1.5") * 2 }} {{ float(2) }})", data,
       "43 3 -2 3.0 2.0"},
      {"{{ round(3.14159, 2) }} {{ round(2.5, 0) }} {{ round(7, 0) }}", data, "3.14 3 7"},
      {R"({{ min([3, 1, 2]) }}{{ max([3, 1, 2]) }}{{ max(["a", "c", "b"]) }})", data, "13c"},
      {"{{ odd(3) }}{{ even(3) }}{{ odd(-3) }}{{ even(0) }}", data, "truefalsetruetrue"},
      {R"({{ upper(join(xs, "") + "!") }})", data, "ABC!"},
  };
  ExpectRenders(cases);
}

// The template changes x itself, so a second result of 3 would mean that a variable had leaked
// from one render into the next. A default-constructed Template renders as empty text.
TEST(Render, TemplatesAreReusableAcrossRenders) {
  corvane::tmpl::Environment env;
  const corvane::tmpl::Template tmpl = env.parse("{% set x = x + 1 %}{{ x }}");
  EXPECT_EQ(env.render(tmpl, {{"x", 1}}), "2");
  EXPECT_EQ(env.render(tmpl, {{"x", 1}}), "2");
  EXPECT_EQ(env.render(corvane::tmpl::Template(), {{"x", 1}}), "");
  std::ostringstream stream;
  env.render_to(stream, tmpl, {{"x", 5}});
  EXPECT_EQ(stream.str(), "6");
}

}  // namespace
