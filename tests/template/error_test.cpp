/*
 * Renders small faulty templates and compares the complete error text, including the line and
 * column, with the expected one. The tables are split by the stage that finds the problem:
 * malformed templates must throw ParserError, and well-formed ones that meet unsuitable data must
 * throw RenderError. Both go through ExpectErrors, which runs each row on its own. A last test
 * reads the parts of an error through its accessors. Since whole strings are compared, a change to
 * any wording, type name or reported position has to be matched here.
 */
#include <gtest/gtest.h>

#include "render_helpers.h"

namespace {

using corvane::tmpl::EngineError;
using corvane::tmpl::ParserError;
using corvane::tmpl::RenderError;
using template_test::RenderText;

// One row: a template, the JSON data it is rendered with, and the complete expected text. Lines
// and columns in that text count from 1, so the x of "{{ x }}" is at 1:4.
struct ErrorCase {
  const char* text;
  const char* data;
  const char* message;  // what() of the error
};

// Runs each case and expects exactly the given error type. A row that renders without error adds a
// non-fatal failure, and the loop goes on with the next. An exception of another type is not
// caught here: it leaves the function, so the test fails and the remaining rows are not run.
template <typename ErrorType>
void ExpectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    // Adds the template's text to failure messages, since the rows share the same source line for
    // their checks.
    SCOPED_TRACE(c.text);
    try {
      RenderText(c.text, c.data);
      ADD_FAILURE() << "no error";
    } catch (const ErrorType& error) {
      // Compares characters, not pointers, and does not stop the loop, so one run can show several
      // wrong messages.
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// A block left open is reported at its opening tag, even after an else: "{% if a %}{% else if b
// %}" gives 1:1. A wrong closing word is reported at that word, and the message also names where
// the block began: in "{% if x %}{% endfor %}" the first tag fills columns 1 to 10, so endfor
// starts at 14. An unexpected token is reported where it stands, as in "{{ 1 + }}", whose closing
// braces start at column 8.
TEST(ParserErrors, NameTheProblemAndWhereItIs) {
  // The data is empty throughout, yet names such as x cause no lookup error, because the syntax
  // error is found first. Unknown functions, wrong argument counts and missing includes are parse
  // errors too. In a "##" statement the line's end closes it even inside parentheses: "## if (x"
  // has 8 characters, so the missing ')' is reported at 1:9, although one follows on the next
  // line.
  ExpectErrors<ParserError>({
      {"{% if x %}", "{}", "[inja.exception.parser_error] (at 1:1) 'if' is never closed by 'endif'"},
      {"a\n  {% for x in xs %}a", "{}", "[inja.exception.parser_error] (at 2:3) 'for' is never closed by 'endfor'"},
      {"{% if a %}{% else if b %}", "{}", "[inja.exception.parser_error] (at 1:1) 'if' is never closed by 'endif'"},
      {"{% endif %}", "{}", "[inja.exception.parser_error] (at 1:4) 'endif' without a matching 'if'"},
      {"a\n{% else %}", "{}", "[inja.exception.parser_error] (at 2:4) 'else' without a matching 'if'"},
      {"{% endfor %}", "{}", "[inja.exception.parser_error] (at 1:4) 'endfor' without a matching 'for'"},
      {"{% if x %}{% endfor %}", "{}",
       "[inja.exception.parser_error] (at 1:14) found 'endfor' where 'endif' closes the 'if' at 1:1"},
      {"{% if x %}{% else %}{% else %}{% endif %}", "{}",
       "[inja.exception.parser_error] (at 1:24) found 'else' where 'endif' closes the 'if' at 1:1"},
      {"{% for x in xs %}{% else %}{% endfor %}", "{}",
       "[inja.exception.parser_error] (at 1:21) found 'else' where 'endfor' closes the 'for' at 1:1"},
      {"ab\ncd {{ x", "{}", "[inja.exception.parser_error] (at 2:4) expression is never closed by '}}'"},
      {"{% if x", "{}", "[inja.exception.parser_error] (at 1:1) statement is never closed by '%}'"},
      {"a {# x", "{}", "[inja.exception.parser_error] (at 1:3) comment is never closed by '#}'"},
      {"{{ \"abc }}", "{}", "[inja.exception.parser_error] (at 1:4) string is never closed"},
      {"{{ \"ab\ncd\" }}", "{}", "[inja.exception.parser_error] (at 1:4) string is never closed"},
      {"{{ \"\\q\" }}", "{}", "[inja.exception.parser_error] (at 1:4) invalid string \"\\q\""},
      {"{{ 01 }}", "{}", "[inja.exception.parser_error] (at 1:4) invalid number 01"},
      {"{{ 1 + }}", "{}", "[inja.exception.parser_error] (at 1:8) expected an expression, found '}}'"},
      {"{{ }}", "{}", "[inja.exception.parser_error] (at 1:4) expected an expression, found '}}'"},
      {"{{ and }}", "{}", "[inja.exception.parser_error] (at 1:4) expected an expression, found 'and'"},
      {"{{ (1 }}", "{}", "[inja.exception.parser_error] (at 1:7) expected ')', found '}}'"},
      {"{{ [1 2] }}", "{}", "[inja.exception.parser_error] (at 1:7) expected ',' or ']', found '2'"},
      {"{{ f(1 }}", "{}", "[inja.exception.parser_error] (at 1:8) expected ',' or ')', found '}}'"},
      {"{{ x y }}", "{}", "[inja.exception.parser_error] (at 1:6) expected '}}', found 'y'"},
      {"{{ a..b }}", "{}", "[inja.exception.parser_error] (at 1:4) invalid variable name 'a..b'"},
      {"{{ a.b. }}", "{}", "[inja.exception.parser_error] (at 1:4) invalid variable name 'a.b.'"},
      {"{{ nope(1) }}", "{}", "[inja.exception.parser_error] (at 1:4) unknown function 'nope' with 1 argument"},
      {"{{ upper(1, 2) }}", "{}", "[inja.exception.parser_error] (at 1:4) unknown function 'upper' with 2 arguments"},
      {"{{ a.b(1) }}", "{}", "[inja.exception.parser_error] (at 1:4) invalid function name 'a.b'"},
      {"{% frobnicate %}", "{}", "[inja.exception.parser_error] (at 1:4) unknown statement 'frobnicate'"},
      {"{% 1 %}", "{}", "[inja.exception.parser_error] (at 1:4) expected a statement, found '1'"},
      {"{% for 1 in xs %}{% endfor %}", "{}", "[inja.exception.parser_error] (at 1:8) expected a loop variable, found '1'"},
      {"{% for x.y in xs %}{% endfor %}", "{}",
       "[inja.exception.parser_error] (at 1:8) expected a loop variable, found 'x.y'"},
      {"{% for x of xs %}", "{}", "[inja.exception.parser_error] (at 1:10) expected 'in', found 'of'"},
      {"{% set x 1 %}", "{}", "[inja.exception.parser_error] (at 1:10) expected '=', found '1'"},
      {"{% set in = 1 %}", "{}", "[inja.exception.parser_error] (at 1:8) expected a variable name, found 'in'"},
      {"{% if x y %}{% endif %}", "{}", "[inja.exception.parser_error] (at 1:9) expected the end of the statement, found 'y'"},
      {"{% include name %}", "{}",
       "[inja.exception.parser_error] (at 1:12) expected the included template's name in double quotes, found 'name'"},
      {"{% include \"x\" %}", "{}", "[inja.exception.parser_error] (at 1:1) include 'x' not found"},
      {"{{ x ~ y }}", "{}", "[inja.exception.parser_error] (at 1:6) unexpected character '~'"},
      {"{{ 'x' }}", "{}", "[inja.exception.parser_error] (at 1:4) unexpected character '''"},
      {"{{ \x01 }}", "{}", "[inja.exception.parser_error] (at 1:4) unexpected byte 0x01"},
      {"{% if x }}", "{}", "[inja.exception.parser_error] (at 1:9) unexpected character '}'"},
      {"{% if true %}{% else if %}{% endif %}", "{}",
       "[inja.exception.parser_error] (at 1:25) expected an expression, found '%}'"},
      {"##\n", "{}", "[inja.exception.parser_error] (at 1:3) expected a statement, found the end of the line"},
      {"## if x y\n## endif", "{}", "[inja.exception.parser_error] (at 1:9) expected the end of the statement, found 'y'"},
      {"x\n## if x\n", "{}", "[inja.exception.parser_error] (at 2:1) 'if' is never closed by 'endif'"},
      {"## if (x\n)\n## endif", "{}", "[inja.exception.parser_error] (at 1:9) expected ')', found the end of the line"},
  });
}

// The position points at the part that failed: the operator for arithmetic, the name for a
// function call, and the looped expression for a for. In "{{ xs * 2 }}" that is the '*' at column
// 7. Errors in nested expressions keep their own place: in "{{ default(1 / 0, 2) }}" the '/' at
// column 14 is reported, and default does not replace the error with its fallback.
TEST(RenderErrors, NameTheProblemAndWhereItIs) {
  // Chosen so that lookups fail at different depths: xs has one element, so xs.1 is just past its
  // end; obj.a exists but is empty, so obj.a.b fails at the last step; and s is a string, which
  // has no element 0. In each case the message names the whole path.
  const char* data = R"({"xs": ["a"], "obj": {"a": {}}, "s": "x"})";
  // Type errors name the kind of value, not the value itself: range(-1) says it got an integer. A
  // loop variable is gone after its endfor, so the x that follows the loop is not found.
  ExpectErrors<RenderError>({
      {"{{ x }}", data, "[inja.exception.render_error] (at 1:4) variable 'x' not found"},
      {"line1\n  {{ obj.a.b }}", data, "[inja.exception.render_error] (at 2:6) variable 'obj.a.b' not found"},
      {"{{ xs.1 }}", data, "[inja.exception.render_error] (at 1:4) variable 'xs.1' not found"},
      {"{{ s.0 }}", data, "[inja.exception.render_error] (at 1:4) variable 's.0' not found"},
      {"{% if missing %}{% endif %}", data, "[inja.exception.render_error] (at 1:7) variable 'missing' not found"},
      {"{% for x in xs %}{% endfor %}{{ x }}", data, "[inja.exception.render_error] (at 1:33) variable 'x' not found"},
      {"{{ 1 }}\n{% if 1 %}\n{{ 2 + \"a\" }}\n{% endif %}", data,
       "[inja.exception.render_error] (at 3:6) cannot apply '+' to an integer and a string"},
      {"{{ xs * 2 }}", data, "[inja.exception.render_error] (at 1:7) cannot apply '*' to an array and an integer"},
      {"{{ 1 / 0 }}", data, "[inja.exception.render_error] (at 1:6) division by zero"},
      {"{{ 5 % 0 }}", data, "[inja.exception.render_error] (at 1:6) division by zero"},
      {"{{ 5.5 % 2 }}", data,
       "[inja.exception.render_error] (at 1:8) '%' needs integers, got a floating-point number and an integer"},
      {"{{ -s }}", data, "[inja.exception.render_error] (at 1:4) cannot negate a string"},
      {"{{ 1 in 2 }}", data, "[inja.exception.render_error] (at 1:6) 'in' needs an array on its right, got an integer"},
      {"{% for x in 5 %}{% endfor %}", data, "[inja.exception.render_error] (at 1:13) for needs an array, got an integer"},
      {"{% for x in obj %}{% endfor %}", data, "[inja.exception.render_error] (at 1:13) for needs an array, got an object"},
      {"{% for k, v in xs %}{% endfor %}", data,
       "[inja.exception.render_error] (at 1:16) for key, value needs an object, got an array"},
      {"{{ upper(5) }}", data, "[inja.exception.render_error] (at 1:4) upper needs a string, got an integer"},
      {"{{ length(5) }}", data,
       "[inja.exception.render_error] (at 1:4) length needs a string, an array or an object, got an integer"},
      {"{{ first([]) }}", data, "[inja.exception.render_error] (at 1:4) first needs a non-empty array, got an empty one"},
      {"{{ max(s) }}", data, "[inja.exception.render_error] (at 1:4) max needs a non-empty array, got a string"},
      {"{{ at(xs, 9) }}", data, "[inja.exception.render_error] (at 1:4) at: index 9 is out of range"},
      {"{{ at(obj, \"zz\") }}", data, "[inja.exception.render_error] (at 1:4) at: key 'zz' not found"},
      {"{{ at(obj, 1) }}", data, "[inja.exception.render_error] (at 1:4) at needs a string, got an integer"},
      {"{{ int(\"4x\") }}", data, "[inja.exception.render_error] (at 1:4) int: '4x' is not an integer"},
      {"{{ int(1e300) }}", data,
       "[inja.exception.render_error] (at 1:4) int needs a number within 64 bits, got a floating-point number"},
      {"{{ float(\"one\") }}", data, "[inja.exception.render_error] (at 1:4) float: 'one' is not a number"},
      {"{{ range(-1) }}", data, "[inja.exception.render_error] (at 1:4) range needs a non-negative integer, got an integer"},
      {"{{ odd(1.5) }}", data, "[inja.exception.render_error] (at 1:4) odd needs an integer, got a floating-point number"},
      {"{{ exists(1) }}", data, "[inja.exception.render_error] (at 1:4) exists needs a string, got an integer"},
      {"{{ default(1 / 0, 2) }}", data, "[inja.exception.render_error] (at 1:14) division by zero"},
  });
}

TEST(EngineErrors, KeepKindMessageAndLocationApart) {
  try {
    RenderText("\n\n   {{ nope }}", "{}");
    FAIL() << "no error";
  } catch (const EngineError& error) {
    // Caught through the general type, the kind has no "inja.exception." prefix and the message no
    // "(at 3:7)"; what() adds both.
    EXPECT_EQ(error.kind(), "render_error");
    EXPECT_EQ(error.message(), "variable 'nope' not found");
    EXPECT_EQ(error.location().line, 3u);
    EXPECT_EQ(error.location().column, 7u);
  }
}

}  // namespace
