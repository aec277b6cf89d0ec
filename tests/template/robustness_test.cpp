/*
 * Stresses the parser and renderer with input that no sensible template holds. Two tests fix the
 * boundary of the nesting limit from both sides: great depth must be refused while parsing, and
 * moderate depth or long flat chains must still work. The third feeds generated templates to one
 * shared environment, with a fixed seed and a time limit, and accepts either output or an error of
 * the engine's own.
 */
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render_helpers.h"

namespace {

using corvane::tmpl::EngineError;
using corvane::tmpl::Environment;
using corvane::tmpl::ParserError;
using nlohmann::json;
using template_test::RenderText;

std::string Repeat(const std::string& piece, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(Robustness, DeepNestingIsRefusedWithAnError) {
  const size_t deep = 5000;
  // Each text nests through another construct: parentheses, the two prefix operators, arrays,
  // calls, if blocks, for blocks and line statements. The last one is never closed, so the depth
  // error has to come before any complaint about a missing endif.
  const std::vector<std::string> texts = {
      "{{ " + Repeat("(", deep) + "1" + Repeat(")", deep) + " }}",
      "{{ " + Repeat("not ", deep) + "1 }}",
      "{{ " + Repeat("-", deep) + "1 }}",
      "{{ " + Repeat("[", deep) + Repeat("]", deep) + " }}",
      "{{ " + Repeat("upper(", deep) + "\"a\"" + Repeat(")", deep) + " }}",
      Repeat("{% if true %}", deep) + Repeat("{% endif %}", deep),
      Repeat("{% for x in xs %}", deep) + Repeat("{% endfor %}", deep),
      Repeat("## if true\n", deep),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    try {
      // Only parse is called, so the refusal must come before any rendering. The exact message is
      // compared because these texts could also fail with some other ParserError.
      Environment().parse(text);
      ADD_FAILURE() << "no error";
    } catch (const ParserError& error) {
      EXPECT_EQ(error.message(), "template nests deeper than 64 levels");
    }
  }
}

TEST(Robustness, ModerateNestingAndLongFlatChainsWork) {
  EXPECT_EQ(RenderText(Repeat("{% if true %}", 40) + "in" + Repeat("{% endif %}", 40), "{}"), "in");
  EXPECT_EQ(RenderText("{{ " + Repeat("(", 40) + "1" + Repeat(")", 40) + " }}", "{}"), "1");
  // Operators of one level form a flat chain however long it is.
  EXPECT_EQ(RenderText("{{ 1" + Repeat(" + 1", 20000) + " }}", "{}"), "20001");
  // Only the final operand is true, so short-circuiting cannot end the evaluation early and the
  // whole chain has to be walked.
  EXPECT_EQ(RenderText("{{ false" + Repeat(" or false", 20000) + " or true }}", "{}"), "true");
}

// Templates built from pieces of the syntax and random bytes, and valid
// templates with a few random edits, are parsed and rendered; the engine
// may refuse any of them with its own errors, but nothing else may escape
// and nothing may crash.
TEST(Robustness, RandomTemplatesNeverCrash) {
  // The delimiters are listed singly, so most picks leave tags unbalanced. The zero byte is built
  // with a count, since a plain literal would end at it and give an empty string.
  const std::vector<std::string> pieces = {
      "{{", "}}", "{%", "%}", "{#", "#}", "-", "{{-", "-}}", "{%-", "-%}", "\n", "\n## ", "##", " ", "\t",
      "if", "else", "endif", "for", "endfor", "in", "set", "=", "include", "\"part\"", "\"a\"", "\"",
      "x", "xs", "obj", "k", "v", ",", "loop.index", "loop.is_last", "xs.1", "obj.a", "a..b", ".",
      "(", ")", "[", "]", "+", "*", "/", "%", "==", "!=", "<", ">=", "not", "and", "or",
      "0", "1", "2", "3", "2.5", "1e3", "-1", "true", "false", "null",
      "length(", "first(", "last(", "upper(", "lower(", "join(", "replace(", "default(", "exists(", "at(",
      "range(", "int(", "float(", "round(", "min(", "max(", "odd(", "even(", "cb(", "text", "\\", "\xff",
      std::string(1, '\0'),
  };
  const std::vector<std::string> valid = {
      "{% for v in xs %}{{ loop.index }}{% if loop.is_last %}{{ v }}{% else %},{% endif %}{% endfor %}",
      "{% for k, v in obj %}{{ k }}={{ v }}\n{% endfor %}",
      "## for v in xs\n{{ length(xs) + x }} {{ upper(s) }}\n## endfor\n",
      "{% set y = x * 2 %}{{ default(missing, y) }}{% include \"part\" %}{# c #}",
      "{%- if not x and s == \"str\" or x > 0 -%} {{ join(obj.b, \"-\") }} {%- else if x -%}{%- endif %}",
      "{{ at(xs, 1) + \"!\" }}{{ replace(s, \"t\", \"T\") }}{{ round(2.5, 1) }}{{ cb(xs.3.a) }}",
  };
  // The elements of xs have different types on purpose, so operators and functions that fit one
  // element meet others they may have to refuse.
  const json data = json::parse(R"({"x": 1, "xs": [1, "two", [3], {"a": 4}], "obj": {"a": 1, "b": [2]}, "s": "str"})");

  Environment env;
  env.add_callback("cb", 1, [](corvane::tmpl::Arguments& args) { return *args[0]; });
  // Ignores the requested name and returns a text without an include, so generated includes cannot
  // recurse.
  env.set_include_callback([&env](const std::filesystem::path&, const std::string&) {
    return env.parse("{{ x }}{% for v in xs %}{{ v }}{% endfor %}");
  });

  // The fixed seed gives the same sequence of templates on every run. The deadline below only
  // decides how far into that sequence a slow machine gets.
  std::mt19937 random(20240611);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  size_t rendered = 0;
  for (int i = 0; i < 200000 && std::chrono::steady_clock::now() < deadline; ++i) {
    std::string text;
    // Even rounds join up to 39 parts, about one in eight being a random byte. Odd rounds make one
    // to three edits to a valid template.
    if (i % 2 == 0) {
      for (size_t length = random() % 40; length > 0; --length) {
        text += random() % 8 == 0 ? std::string(1, static_cast<char>(random() % 256)) : pick(pieces);
      }
    } else {
      text = pick(valid);
      for (size_t edits = 1 + random() % 3; edits > 0; --edits) {
        // The position may equal the size, which appends. It is drawn again from the current
        // length for each edit, because replace throws when the position lies past the end.
        const size_t at = random() % (text.size() + 1);
        const size_t erase = random() % 3 == 0 ? random() % 4 : 0;
        text.replace(at, erase, random() % 2 == 0 ? pick(pieces) : "");
      }
    }
    try {
      env.render(env.parse(text), data);
      ++rendered;
    } catch (const EngineError&) {
    } catch (const std::exception& error) {
      ADD_FAILURE() << "unexpected " << error.what() << " for: " << text;
    }
  }
  // Without this check the test would also pass if the engine refused every template.
  EXPECT_GT(rendered, 0u);
}

}  // namespace
