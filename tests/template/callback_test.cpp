/*
 * Registers C++ callbacks on a template environment and checks how templates reach them. The
 * fixture's constructor adds them anew for each test, so the call counter and later replacements
 * do not leak between tests. A callback is chosen by name and argument count, gets its arguments
 * already evaluated, and its exceptions reach the caller of the render unchanged.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "render_helpers.h"

namespace {

using corvane::tmpl::Arguments;
using corvane::tmpl::Environment;
using corvane::tmpl::ParserError;
using nlohmann::json;
using template_test::RenderText;

// A type of its own, so that EXPECT_THROW can tell the callback's exception from the engine's
// errors.
struct CallbackFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class CallbackTest : public ::testing::Test {
 protected:
  CallbackTest() {
    env_.add_callback("cmake_var", 1, [](Arguments& args) {
      return json("${" + args.at(0)->get<std::string>() + "}");
    });
    // One name registered for two counts: pick(a) returns its only argument and pick(a, b) the
    // second.
    env_.add_callback("pick", 1, [](Arguments& args) { return *args[0]; });
    env_.add_callback("pick", 2, [](Arguments& args) { return *args[1]; });
    env_.add_callback("count", 0, [this](Arguments&) { return json(++calls_); });
    // Has the same name and count as a builtin, which it must hide.
    env_.add_callback("upper", 1, [](Arguments&) { return json("mine"); });
    env_.add_callback("boom", 0, [](Arguments&) -> json { throw CallbackFailure("boom"); });
  }

  Environment env_;
  int calls_ = 0;
};

TEST_F(CallbackTest, CallbacksReceiveEvaluatedArguments) {
  EXPECT_EQ(RenderText(env_, R"({{ cmake_var("CMAKE_CURRENT_LIST_DIR") }}/{{ cmake_var("DLL_SOURCES_" + name) }})",
                       R"({"name": "game"})"),
            "${CMAKE_CURRENT_LIST_DIR}/${DLL_SOURCES_game}");
  EXPECT_EQ(RenderText(env_, "{{ pick(xs) }} {{ pick(1, xs.1) }} {{ pick(pick([1]) ) }}", R"({"xs": [7, 8]})"),
            "[7,8] 8 [1]");
  // The counter shows one call per loop pass, in order.
  EXPECT_EQ(RenderText(env_, "{% for x in range(3) %}{{ count() }}{% endfor %}", "{}"), "123");
}

TEST_F(CallbackTest, CallbackWinsOverTheBuiltinOfTheSameCount) {
  EXPECT_EQ(RenderText(env_, R"({{ upper("a") }})", "{}"), "mine");
  // Registering the same name and count again replaces the earlier callback, while lower still
  // reaches the builtin.
  env_.add_callback("upper", 1, [](Arguments&) { return json("replaced"); });
  EXPECT_EQ(RenderText(env_, R"({{ upper("a") }}{{ lower("B") }})", "{}"), "replacedb");
  // No pick takes three arguments, and that is already an error at parse time.
  EXPECT_THROW(env_.parse("{{ pick(1, 2, 3) }}"), ParserError);
}

TEST_F(CallbackTest, ExceptionsFromCallbacksPassThroughUnwrapped) {
  EXPECT_THROW(RenderText(env_, "{{ boom() }}", "{}"), CallbackFailure);
  EXPECT_THROW(RenderText(env_, "{{ default(boom(), 1) }}", "{}"), CallbackFailure);
  EXPECT_THROW(RenderText(env_, "{% if true or boom() %}{% endif %}{{ boom() }}", "{}"), CallbackFailure);
  try {
    RenderText(env_, "{{ cmake_var(1) }}", "{}");
    FAIL() << "no error";
  } catch (const json::type_error& error) {
    // The number argument makes get<std::string>() throw inside the callback, and the JSON
    // library's own text must survive.
    EXPECT_STREQ(error.what(), "[json.exception.type_error.302] type must be string, but is number");
  }
}

}  // namespace
