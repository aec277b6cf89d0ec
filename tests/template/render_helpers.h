#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "template/environment.h"

namespace template_test {

// Parses and renders one template text against data given as JSON text.
inline std::string RenderText(corvane::tmpl::Environment& env, std::string_view text, std::string_view data) {
  return env.render(env.parse(text), nlohmann::json::parse(data));
}

inline std::string RenderText(std::string_view text, std::string_view data) {
  corvane::tmpl::Environment env;
  return RenderText(env, text, data);
}

// A row of a template -> output table.
struct RenderCase {
  const char* text;
  const char* data;
  const char* expected;
};

inline void ExpectRenders(const std::vector<RenderCase>& cases) {
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RenderText(c.text, c.data), c.expected);
  }
}

}  // namespace template_test
