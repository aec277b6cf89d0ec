/*
 * Exercises the template registry from its embedded texts to rendered output: the callbacks hex
 * and cmake_var, the wording of errors, includes, and override files that replace embedded
 * templates. Data can enter as a JSON value or as JSON text, and both ways must give the same
 * output. Errors start with the origin of the template in brackets, which is string, embedded or
 * the path of an override file. The digest over the embedded texts is checked at the end.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "codegen/config/config_test_support.h"
#include "codegen/output/embedded_templates.h"
#include "codegen/output/template_registry.h"
#include "zav/hash.h"

namespace zav::codegen {
namespace {

using testing_support::LogCapture;
using testing_support::ScratchDir;
using Json = nlohmann::json;

// The message of the TemplateError that `work` throws.
template <typename Work>
std::string TemplateFailure(Work&& work) {
  try {
    work();
  } catch (const TemplateError& e) {
    return e.what();
  }
  // Reached only when `work` returned normally. An exception of another type is not caught here
  // and fails the calling test by itself.
  ADD_FAILURE() << "no TemplateError";
  return {};
}

TEST(TemplateRegistry, EmbedsTheCodegenTemplates) {
  TemplateRegistry registry;
  std::vector<std::string> ids = registry.templateIds();
  // An id is the path below the template folder without the .inja extension. Further ids may exist
  // without failing the test.
  for (const char* id : {"codegen/_indirect_call", "codegen/dll_targets_cmake", "codegen/funcs_h",
                         "codegen/init_cpp", "codegen/init_h", "codegen/module_registry_cpp", "codegen/pch_h",
                         "codegen/register_cpp", "codegen/sources_cmake"}) {
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  }
}

TEST(TemplateRegistry, Callbacks) {
  struct Case {
    const char* tmpl;
    const char* expected;
  };
  // Fractions are cut off towards zero, and negative numbers appear as 64-bit two's complement:
  // -2.5 becomes -2 and so 0xFFFFFFFFFFFFFFFE.
  const Case cases[] = {
      {R"({{ cmake_var("GENERATED_SOURCES") }})", "${GENERATED_SOURCES}"},
      {R"({{ cmake_var("DLL_SOURCES_" + name) }})", "${DLL_SOURCES_net}"},
      {"{{ hex(0) }}", "0x0"},
      {"{{ hex(10) }}", "0xA"},
      {"{{ hex(2181038080) }}", "0x82000000"},
      {"{{ hex(2.9) }}", "0x2"},
      {"{{ hex(-1) }}", "0xFFFFFFFFFFFFFFFF"},
      {"{{ hex(-2.5) }}", "0xFFFFFFFFFFFFFFFE"},
  };
  TemplateRegistry registry;
  for (const Case& c : cases) {
    EXPECT_EQ(registry.renderString(c.tmpl, R"({"name": "net"})"), c.expected) << c.tmpl;
  }
}

TEST(TemplateRegistry, ErrorTexts) {
  struct Case {
    const char* name;
    std::function<void(TemplateRegistry&)> work;
    std::string prefix;
  };
  // A callback given a value of the wrong type fails with the same wording as data that cannot be
  // parsed. 1e30 is a number, but it exceeds the largest 64-bit value of about 1.8e19, so hex
  // refuses it too.
  const Case cases[] = {
      {"hex of a string", [](TemplateRegistry& r) { r.renderString(R"({{ hex("1") }})", "{}"); },
       "[string] template '<inline>': JSON parse error: "},
      {"hex of a number beyond 64 bits", [](TemplateRegistry& r) { r.renderString("{{ hex(1e30) }}", "{}"); },
       "[string] template '<inline>': JSON parse error: "},
      {"hex of a boolean", [](TemplateRegistry& r) { r.renderString("{{ hex(true) }}", "{}"); },
       "[string] template '<inline>': JSON parse error: "},
      {"cmake_var of a number", [](TemplateRegistry& r) { r.renderString("{{ cmake_var(1) }}", "{}"); },
       "[string] template '<inline>': JSON parse error: "},
      {"empty data text", [](TemplateRegistry& r) { r.renderFromJsonText("codegen/init_h", ""); },
       "[embedded] template 'codegen/init_h': JSON parse error: "},
      {"data with a comment",
       [](TemplateRegistry& r) { r.renderFromJsonText("codegen/init_h", "/* c */ {\"project\": \"g\"}"); },
       "[embedded] template 'codegen/init_h': JSON parse error: "},
      {"unknown id", [](TemplateRegistry& r) { r.renderFromJsonText("codegen/nope", "{}"); },
       "[embedded] template 'codegen/nope': no template registered with this ID"},
      {"missing data member", [](TemplateRegistry& r) { r.render("codegen/init_h", Json::object()); },
       "[embedded] template 'codegen/init_h': [inja.exception.render_error]"},
      {"include of a name not embedded",
       [](TemplateRegistry& r) { r.renderString(R"({% include "codegen/nope.inja" %})", "{}"); },
       "[string] template '<inline>': [embedded] template 'codegen/nope.inja': include not found in embedded "
       "registry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new registry for each case, so that nothing loaded or cached by one can affect the next.
    TemplateRegistry registry;
    const std::string message = TemplateFailure([&] { c.work(registry); });
    // Compares the beginning only, because the rest of many messages is the wording of the JSON or
    // template library.
    EXPECT_EQ(message.substr(0, c.prefix.size()), c.prefix) << message;
  }
}

TEST(TemplateRegistry, DataThatIsNotUtf8FailsWhileSerialised) {
  TemplateRegistry registry;
  // The failure comes from the JSON library itself and keeps its type; it is not wrapped in a
  // TemplateError.
  EXPECT_THROW(registry.render("codegen/init_h", Json{{"project", "\xff"}}), Json::type_error);
}

TEST(TemplateRegistry, DataRendersAsItsJsonTextRenders) {
  // Data that reads back from its JSON text unchanged is rendered as it is,
  // the rest from its text; either way the text is the one the JSON text
  // gives.
  ScratchDir dir("direct");
  // The template uses values in ways that depend on their type: arithmetic, comparison, hex, and
  // printing a whole array. A number that changed its type on the way through text would show in
  // the output.
  dir.write("codegen/init_h.inja",
            "{{ project }}|{% for f in functions %}{{ loop.index }}{{ loop.is_last }}:{{ f.name }}={{ hex(f.address) }} "
            "{% endfor %}|{{ length(functions) }}|{{ count + 1 }}|{{ count / 2 }}|{{ count == 7 }}|{{ neg }}|"
            "{{ functions }}|{% if flag %}on{% else %}off{% endif %}|{{ at(functions, 0) }}");
  TemplateRegistry registry;
  registry.loadOverrides(dir.path());
  // One address is unsigned and the other signed, although both are positive. Read back from text,
  // both become unsigned.
  const Json functions = Json::array({Json{{"name", "sub_82000000"}, {"address", 2181038080u}},
                                      Json{{"name", "xstart"}, {"address", int64_t{16}}}});
  // The same values recur as signed, unsigned and floating-point numbers. NaN has no JSON form and
  // is dumped as null, so the last case can match only if it is rendered from its text.
  const Json cases[] = {
      {{"project", "game"}, {"functions", functions}, {"count", 7}, {"neg", -3}, {"flag", true}},
      {{"project", "game"}, {"functions", functions}, {"count", uint64_t{7}}, {"neg", int64_t{-3}}, {"flag", false}},
      {{"project", "gäme"}, {"functions", functions}, {"count", 7}, {"neg", -3}, {"flag", nullptr}},
      {{"project", "game"}, {"functions", functions}, {"count", 7.0}, {"neg", -0.0}, {"flag", 0.5}},
      {{"project", "game"}, {"functions", functions}, {"count", 7}, {"neg", std::nan("")}, {"flag", "x"}},
  };
  for (const Json& data : cases) {
    EXPECT_EQ(registry.render("codegen/init_h", data), registry.renderFromJsonText("codegen/init_h", data.dump()))
        << data.dump();
  }
}

TEST(TemplateRegistry, IncludesResolveToTheEmbeddedText) {
  TemplateRegistry registry;
  const std::string direct = registry.render("codegen/_indirect_call", Json::object());
  // An include finds the embedded template with or without the extension.
  EXPECT_EQ(registry.renderString(R"({% include "codegen/_indirect_call.inja" %})", "{}"), direct);
  EXPECT_EQ(registry.renderString(R"({% include "codegen/_indirect_call" %})", "{}"), direct);
}

TEST(TemplateRegistry, OverridesReplaceEmbeddedTemplates) {
  LogCapture log;
  ScratchDir dir("overrides");
  // The carriage return in this file does not reach the output, which has a plain newline.
  dir.write("codegen/init_h.inja", "override {{ project }}\r\n{% include \"codegen/_indirect_call.inja\" %}");
  dir.write("codegen/_indirect_call.inja", "my dispatch");
  // The extension is matched by case, so this file is passed over without a warning, like the .txt
  // and .bak files. README.inja has the right extension but no known id, and is reported.
  dir.write("PCH_H.INJA", "x");
  dir.write("notes.txt", "x");
  dir.write("codegen/funcs_h.inja.bak", "x");
  dir.write("README.inja", "x");
  TemplateRegistry registry;
  const Json data = {{"project", "game"}, {"functions", Json::array()}};
  // Rendering before the overrides are loaded fills the registry's cache, so the checks below also
  // show that an override beats a template already in use.
  const std::string embedded_dispatch = registry.render("codegen/_indirect_call", data);
  const std::string embedded_funcs = registry.render("codegen/funcs_h", data);
  const std::string embedded_init = registry.render("codegen/init_h", data);

  registry.loadOverrides(dir.path());
  EXPECT_EQ(registry.render("codegen/init_h", data), "override game\n" + embedded_dispatch)
      << "an override wins over the cached embedded template; its include takes the embedded text";
  EXPECT_NE(embedded_init, registry.render("codegen/init_h", data));
  // The override counts when its template is rendered directly, although the include above still
  // took the embedded text.
  EXPECT_EQ(registry.render("codegen/_indirect_call", data), "my dispatch");
  EXPECT_EQ(registry.render("codegen/funcs_h", data), embedded_funcs);
  EXPECT_TRUE(log.contains("warning|Override file does not match a known template ID: README (from " +
                           (dir.path() / "README.inja").string() + ")"))
      << log.text();
  EXPECT_EQ(log.text().find("PCH_H"), std::string::npos);
  EXPECT_EQ(log.text().find("funcs_h.inja.bak"), std::string::npos);
}

TEST(TemplateRegistry, OverrideFolderProblems) {
  LogCapture log;
  ScratchDir dir("override-problems");
  TemplateRegistry registry;
  // A missing folder only causes a warning, and the embedded templates stay in use. A plain file
  // in its place, as below, throws.
  registry.loadOverrides(dir.path() / "absent");
  EXPECT_TRUE(log.contains("warning|Override directory does not exist: " + (dir.path() / "absent").string()));
  EXPECT_EQ(registry.render("codegen/init_h", {{"project", "g"}}).find("override"), std::string::npos);

  const auto file = dir.write("plain.txt", "x");
  EXPECT_THROW(registry.loadOverrides(file), std::filesystem::filesystem_error);

  // The condition is missing, so parsing fails. That happens while the overrides are loaded,
  // before anything is rendered, and the message names the file as the origin.
  const auto bad = dir.write("bad/codegen/init_h.inja", "{% if %}");
  const std::string message = TemplateFailure([&] { registry.loadOverrides(dir.path() / "bad"); });
  EXPECT_EQ(message.rfind("[" + bad.string() + "] template 'codegen/init_h': [inja.exception.parser_error]", 0), 0u)
      << message;
}

TEST(TemplateRegistry, MovedRegistryKeepsWorking) {
  TemplateRegistry first;
  const std::string expected = first.render("codegen/init_h", {{"project", "g"}});
  // Moves a registry that has already rendered, first by construction and then by assignment onto
  // one with its own content. The final include checks that lookups work in the object that now
  // holds the templates.
  TemplateRegistry second(std::move(first));
  EXPECT_EQ(second.render("codegen/init_h", {{"project", "g"}}), expected);
  TemplateRegistry third;
  third = std::move(second);
  EXPECT_EQ(third.renderString(R"({% include "codegen/init_h" %})", R"({"project": "g"})"), expected);
}

TEST(EmbeddedTemplatesHash, DigestsEveryTemplateInIdOrder) {
  // Sorts a copy, as the digest must not depend on the order in which the texts are embedded. The
  // underscore comes before lower-case letters in ASCII, which puts _indirect_call first.
  std::vector<EmbeddedTemplate> entries(EmbeddedTemplateTexts().begin(), EmbeddedTemplateTexts().end());
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  ASSERT_EQ(entries.front().id, "codegen/_indirect_call");
  std::string input;
  // The digest takes the id, a newline, the text and another newline for each template, so
  // renaming a template changes it as well as editing one.
  for (const EmbeddedTemplate& entry : entries) input.append(entry.id).append("\n").append(entry.text).append("\n");
  EXPECT_EQ(EmbeddedTemplatesHash(), zav::hash_bytes(input));
  EXPECT_EQ(EmbeddedTemplatesHash(), EmbeddedTemplatesHash());
  EXPECT_EQ(EmbeddedTemplates().size(), entries.size());
}

}  // namespace
}  // namespace zav::codegen
