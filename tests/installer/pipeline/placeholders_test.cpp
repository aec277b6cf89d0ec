/*
 * Checks how {name} placeholders in manifest texts are replaced from a PlaceholderContext, an
 * ordered list of names and values. The first tests expand single texts against a small shared
 * context, covering doubled braces and the exact error messages. The later ones look at the
 * context itself: its order, its copies, and the names that base_placeholders and then
 * set_game_placeholders put into it.
 */
#include <gtest/gtest.h>

#include "pipeline/placeholders.h"
#include "test_support.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {
namespace {

// Each value probes one rule: backslashes must pass through unchanged, a value that looks like a
// placeholder must stay as it is, and the space in " sp" belongs to the name.
PlaceholderContext sample_context() {
  PlaceholderContext context;
  context.set("root", "C:\\port");
  context.set("x", "{root}");
  context.set(" sp", "spaced");
  return context;
}

TEST(Placeholders, ExpandsNamesAndBraces) {
  const PlaceholderContext context = sample_context();
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"no braces at all", "no braces at all"},
      {"{root}/build.log", "C:\\port/build.log"},
      {"{root}{root}", "C:\\portC:\\port"},
      {"{{root}}", "{root}"},
      {"a }} b", "a } b"},
      {"ends in {{", "ends in {"},
      {"{x}", "{root}"},  // a value is never expanded again
      {"{ sp}", "spaced"},
  };
  for (const auto& [text, expanded] : cases) {
    const auto result = expand_placeholders(context, text);
    ASSERT_TRUE(result.has_value()) << text << ": " << result.error();
    EXPECT_EQ(*result, expanded) << text;
  }
  EXPECT_EQ(expand_placeholders(PlaceholderContext(), "plain").value(), "plain");
}

// A name runs to the first closing brace, so "{a{root}" asks for the name "a{root". In "{{x}" the
// doubled brace is already a literal one, which leaves the closing brace without a partner.
TEST(Placeholders, ErrorsQuoteTheWholeText) {
  const PlaceholderContext context = sample_context();
  const std::pair<const char*, const char*> cases[] = {
      {"a/{} b", "unknown placeholder {} in \"a/{} b\""},
      {"{ root}", "unknown placeholder { root} in \"{ root}\""},
      {"{a{root}", "unknown placeholder {a{root} in \"{a{root}\""},
      {"{root}/{unclosed", "unterminated placeholder in \"{root}/{unclosed\""},
      {"x{", "unterminated placeholder in \"x{\""},
      {"{root} }", "unbalanced '}' in \"{root} }\""},
      {"}", "unbalanced '}' in \"}\""},
      {"{{x}", "unbalanced '}' in \"{{x}\""},
  };
  for (const auto& [text, error] : cases) {
    const auto result = expand_placeholders(context, text);
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error(), error);
  }
  PlaceholderContext with_empty;
  // An empty name is legal. "{}" failed above because nothing was set under that name.
  with_empty.set("", "empty name");
  EXPECT_EQ(expand_placeholders(with_empty, "{}").value(), "empty name");
}

TEST(Placeholders, SettingKeepsThePositionAndCopiesAreIndependent) {
  PlaceholderContext context;
  context.set("a", "1");
  context.set_str("b", "2");
  context.set("a", "3");
  context.set_path("c", text_path("x/y"));
  // Four settings give three pairs: the second value for "a" replaces the first in place instead
  // of moving to the end.
  ASSERT_EQ(context.pairs().size(), 3u);
  EXPECT_EQ(context.pairs()[0], (std::pair<std::string, std::string>{"a", "3"}));
  EXPECT_EQ(context.pairs()[1].first, "b");
  EXPECT_EQ(context.pairs()[2].second, path_text(text_path("x/y")));

  PlaceholderContext copy = context;
  copy.set("file", "f");
  copy.set("a", "changed");
  // Changing the copy must not touch the original; find() returns null for a name that was never
  // set.
  EXPECT_EQ(context.find("file"), nullptr);
  EXPECT_EQ(*context.find("a"), "3");
  EXPECT_EQ(context.find("A"), nullptr);  // names are compared exactly
}

TEST(Placeholders, BaseAndGameValues) {
  auto manifest = build_manifest(
      "[game]\ntitle = 'T'\n[layout]\nport = 'port/sub'\ntoolkit = 'tools/kit'\n[python]\n[generated]\n"
      "[build]\nexe = 'x'\n[launch]\nname = 'n'\n");
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  const fs::path root = text_path("checkout");
  // The installer folder is passed separately and need not lie under root, as its expected value
  // below shows.
  PlaceholderContext context = base_placeholders(*manifest, root, text_path("elsewhere/installer"));
  set_game_placeholders(context, text_path("game"), text_path("game/default.xex"));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"root", path_text(root)},
      {"port", path_text(root / "port" / "sub")},
      {"toolkit", path_text(root / "tools" / "kit")},
      {"work", path_text(root / ".installer" / "work")},
      {"installer", path_text(text_path("elsewhere/installer"))},
      {"game", "game"},
      {"xex", path_text(text_path("game/default.xex"))},
  };
  // Compares the order too: the game's two names follow the five base names.
  EXPECT_EQ(context.pairs(), expected);
  EXPECT_EQ(expand_arguments({"{port}", "-j", "{game}"}, context).value(),
            (std::vector<std::string>{path_text(root / "port" / "sub"), "-j", "game"}));
  // Arguments are expanded in order and the first failure is returned, so the unterminated "{"
  // after it is not reported.
  EXPECT_EQ(expand_arguments({"{port}", "{nope}", "{"}, context).error(),
            "unknown placeholder {nope} in \"{nope}\"");
}

}  // namespace
}  // namespace installer
