/*
 * Checks how the engine resolves include tags: when it calls the callback, what it passes, and
 * which errors come out. The fixture's callback parses each text with the same environment that is
 * already parsing the outer template, so nested includes re-enter parse and the callback. The
 * tests fill texts_ before parsing, then compare the output or the recorded requests. The last
 * test leaves the fixture out, because it needs an environment with no callback.
 */
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render_helpers.h"

namespace {

using corvane::tmpl::Environment;
using corvane::tmpl::ParserError;
using corvane::tmpl::RenderError;
using corvane::tmpl::Template;
using template_test::RenderText;

struct IncludeNotFound : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An environment whose includes come from a table of texts, parsed afresh
// on every include, recording what the engine asked for.
class IncludeTest : public ::testing::Test {
 protected:
  IncludeTest() {
    // The request is recorded before the lookup, so a name that is not in the table still shows up
    // in requests_. An outer include is also recorded before those inside its text.
    env_.set_include_callback([this](const std::filesystem::path& including, const std::string& name) {
      requests_.push_back(name);
      paths_.push_back(including);
      const auto found = texts_.find(name);
      if (found == texts_.end()) throw IncludeNotFound("no such part: " + name);
      return env_.parse(found->second);
    });
  }

  Environment env_;
  std::map<std::string, std::string> texts_;
  std::vector<std::string> requests_;
  std::vector<std::filesystem::path> paths_;
};

TEST_F(IncludeTest, IncludedTextRendersInPlaceWithTheSameNames) {
  // part.inja is asked for once although the loop renders it twice, as "[a0!]" and "[b1!]". It
  // sees the loop variable, the loop state and the earlier set.
  texts_ = {{"part.inja", "[{{ x }}{{ loop.index }}{{ s }}]"}, {"empty", ""}, {"outer", "<{% include \"empty\" %}>"}};
  EXPECT_EQ(RenderText(env_, "{% set s = \"!\" %}{% for x in xs %}{% include \"part.inja\" %}{% endfor %}\n",
                       R"({"xs": ["a", "b"]})"),
            "[a0!][b1!]\n");
  EXPECT_EQ(RenderText(env_, "{% include \"outer\" %}", "{}"), "<>");
  // The name reaches the callback as written; templates are parsed from
  // text, so the including path is empty.
  EXPECT_EQ(requests_, (std::vector<std::string>{"part.inja", "outer", "empty"}));
  EXPECT_EQ(paths_.front(), std::filesystem::path());
}

TEST_F(IncludeTest, IncludesResolveOnceWhileParsing) {
  texts_ = {{"p", "P{{ n }}"}};
  const Template tmpl = env_.parse("{% include \"p\" %}{% include \"p\" %}");
  EXPECT_EQ(requests_.size(), 2u);
  texts_["p"] = "changed";
  EXPECT_EQ(env_.render(tmpl, {{"n", 1}}), "P1P1");
  EXPECT_EQ(env_.render(tmpl, {{"n", 2}}), "P2P2");
  EXPECT_EQ(requests_.size(), 2u);
}

TEST_F(IncludeTest, CallbackFailurePassesThroughUnchanged) {
  try {
    env_.parse("text {% include \"missing\" %}");
    FAIL() << "no error";
  } catch (const IncludeNotFound& error) {
    EXPECT_STREQ(error.what(), "no such part: missing");
  }
}

TEST_F(IncludeTest, ErrorsInsideAnIncludedTextCarryItsOwnPosition) {
  texts_ = {{"bad", "ok\n  {% if %}"}, {"uses", "\n{{ nope }}"}};
  try {
    env_.parse("{% include \"bad\" %}");
    FAIL() << "no error";
  } catch (const ParserError& error) {
    EXPECT_STREQ(error.what(), "[inja.exception.parser_error] (at 2:9) expected an expression, found '%}'");
  }
  try {
    RenderText(env_, "{% include \"uses\" %}", "{}");
    FAIL() << "no error";
  } catch (const RenderError& error) {
    EXPECT_STREQ(error.what(), "[inja.exception.render_error] (at 2:4) variable 'nope' not found");
  }
}

TEST_F(IncludeTest, SelfInclusionStopsAtTheNestingLimit) {
  // One text includes itself directly, the other two include each other, so a check for a text
  // naming itself would miss the second case.
  texts_ = {{"loop", "x{% include \"loop\" %}"}, {"a", "{% include \"b\" %}"}, {"b", "{% include \"a\" %}"}};
  EXPECT_THROW(env_.parse("{% include \"loop\" %}"), ParserError);
  EXPECT_THROW(env_.parse("{% include \"a\" %}"), ParserError);
  // The count is released after a failure: a later parse starts afresh.
  texts_["fine"] = "ok";
  EXPECT_EQ(RenderText(env_, "{% include \"fine\" %}", "{}"), "ok");
}

TEST(Include, WithoutACallbackIsAParserError) {
  EXPECT_THROW(RenderText("{% include \"x\" %}", "{}"), ParserError);
}

}  // namespace
