// Damaged template overrides: the embedded templates with random edits,
// placed as ".inja" files in a template folder. Loading and rendering them
// either works or throws TemplateError; a whole run and `init` pass that
// error on or end in a zav::Error, never in a crash or another exception.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analysis/guest_image.h"
#include "codegen/analysis/analyze.h"
#include "codegen/output/embedded_templates.h"
#include "codegen/output/template_data.h"
#include "codegen/output/template_registry.h"
#include "corvane/commands/init_commands.h"
#include "output/game_project.h"
#include "robustness/fuzz_support.h"
#include "robustness/scratch_project.h"
#include "support/xex_fixture.h"
#include "zav/error_codes.h"

namespace zav::robustness {
namespace {

namespace fs = std::filesystem;
using codegen::TemplateError;
using codegen::TemplateRegistry;

// Pieces of template syntax, names and extreme values that edits draw on. The last entry needs its
// explicit length: a string_view made from the plain literal would stop at the NUL and be empty.
constexpr std::string_view kTemplateTokens[] = {
    "{{", "}}", "{%", "%}", "{#", "#}", "{{-", "-}}", "{%-", "-%}", "\n## ", "## for x in ", "## endfor\n",
    "## if ", "## else\n", "## endif\n", "{% for f in functions %}", "{% endfor %}", "{% if ", "{% endif %}",
    "{% else %}", "{% set x = ", "{% include \"codegen/_indirect_call\" %}", "{% include \"nothing\" %}",
    "{% include \"codegen/pch_h.inja\" %}", "functions", "project", "name", "address", "loop.index",
    "loop.is_last", ".", "..", "[", "]", "(", ")", ",", "+", "-", "*", "/", "%", "==", "and", "not", "\"",
    "0", "1", "-1", "1e308", "9223372036854775807", "null", "true", "hex(", "hex(1e30)", "cmake_var(",
    "cmake_var(1)", "length(", "at(functions, 99999)", "first(", "last(", "upper(", "replace(", "default(",
    "exists(", "range(3)", "int(\"x\")", "round(", "join(", "\\", "\xFF", std::string_view("\0", 1),
};

// Returns an edited copy and leaves the embedded text alone, so edits never pile up from case to
// case. One to three edits are made, and a description of each is appended to `done` for the
// failure trace.
std::string Damaged(Mutator& mutator, std::string_view text, std::string& done) {
  std::string damaged(text);
  for (int n = 1 + static_cast<int>(mutator.below(3)); n > 0; --n) {
    done += mutator.edit(damaged, kTemplateTokens) + "; ";
  }
  return damaged;
}

// Embedded templates with edits, each rendered through an override folder
// against the data of the analysed game title.
TEST(DamagedTemplates, RenderOrThrowTemplateError) {
  const auto image = codegen::testing_support::GuestImage::Build(codegen::testing_support::GameDescription());
  ASSERT_NE(image, nullptr);
  Quiet quiet;
  ASSERT_TRUE(codegen::Analyze(image->context(), nullptr));
  std::vector<const codegen::FunctionNode*> functions;
  for (const auto& [address, node] : image->graph().by_address()) functions.push_back(node);
  // Built once and passed unchanged to each case, so the outcome of a case depends on its edited
  // template alone.
  const nlohmann::json data = codegen::BuildTemplateData(image->context(), functions, {});

  std::vector<codegen::EmbeddedTemplate> templates;
  for (const codegen::EmbeddedTemplate& entry : codegen::EmbeddedTemplateTexts()) {
    // The data describes analysed functions, which suits the codegen/ templates; the init/ ones
    // get their turn in the test below.
    if (entry.id.starts_with("codegen/")) templates.push_back(entry);
  }
  Scratch scratch;
  Watchdog watchdog(std::chrono::seconds(30));
  // One mutator serves all cases, so the edits of a case depend on the draws made before it. To
  // repeat a late case, run the loop from the start with the same seed.
  Mutator mutator(Seed(20250309));
  int rendered = 0;
  for (int index = 0; index < Cases(600); ++index) {
    const codegen::EmbeddedTemplate& chosen = mutator.pick(templates);
    std::string done;
    const std::string text = Damaged(mutator, chosen.text, done);
    const std::string description = fmt::format("case {}: {} with {}", index, chosen.id, done);
    SCOPED_TRACE(description);
    watchdog.begin(description);
    // Cases pick different templates, so without this the override of an earlier case would be
    // loaded along with the new one.
    scratch.clear("templates");
    // The slash in an id becomes a subfolder: an id codegen/x is written to
    // templates/codegen/x.inja.
    scratch.write(fs::path("templates") / (std::string(chosen.id) + ".inja"), text);
    try {
      // A fresh registry per case keeps no override from the last one. Loading stands inside the
      // try block as well, because damaged syntax may already be rejected there.
      TemplateRegistry registry;
      registry.loadOverrides(scratch.path() / "templates");
      (void)registry.render(std::string(chosen.id), data);
      ++rendered;
    } catch (const TemplateError&) {
    } catch (const std::exception& error) {
      // FAIL returns from the test, so the first exception of another type ends the remaining
      // cases. The whole text is printed to make that one reproducible.
      FAIL() << "not a TemplateError: " << error.what() << "\n" << text;
    }
  }
  RecordProperty("rendered", rendered);
}

// Whole runs with a damaged override of one codegen template, and `init`
// with a damaged override of one of its templates.
TEST(DamagedTemplates, CommandsPassTemplateErrorsOn) {
  auto title = test::BuildXexFixtureBytes(codegen::testing_support::kTitleDescription);
  ASSERT_TRUE(title) << title.error().message;
  Scratch scratch;
  ScratchProject project(scratch);
  project.placeTitle(*title);
  // The relative folder name stands for project/templates, beside the manifest, which is where the
  // loop writes its overrides.
  project.writeManifest(ScratchProject::ManifestText(false, "template_dir = 'templates'\n"));
  std::vector<codegen::EmbeddedTemplate> codegen_templates, init_templates;
  for (const codegen::EmbeddedTemplate& entry : codegen::EmbeddedTemplateTexts()) {
    if (entry.id.starts_with("codegen/")) codegen_templates.push_back(entry);
    if (entry.id.starts_with("init/")) init_templates.push_back(entry);
  }
  Presentation presentation;
  Quiet quiet;
  Mutator mutator(Seed(20250310));
  for (int index = 0; index < Cases(16); ++index) {
    // Even cases run the recompiler and odd ones run init, each with a template from its own
    // group, so 16 cases give 8 of each.
    const bool init = index % 2 == 1;
    const codegen::EmbeddedTemplate& chosen = mutator.pick(init ? init_templates : codegen_templates);
    std::string done;
    const std::string text = Damaged(mutator, chosen.text, done);
    SCOPED_TRACE(fmt::format("case {}: {} with {}", index, chosen.id, done));
    scratch.clear("project/templates");
    scratch.write(fs::path("project/templates") / (std::string(chosen.id) + ".inja"), text);
    try {
      if (init) {
        corvane::cli::InitProjectOptions options;
        options.project_name = "fuzzed";
        options.xex_path = (scratch.path() / "game/default.xex").string();
        options.game_root = (scratch.path() / "game").string();
        // Each init case gets a new project folder, such as init1 and then init3, so it never
        // meets files that an earlier case created.
        options.project_root = (scratch.path() / fmt::format("init{}", index)).string();
        options.template_dir = (scratch.path() / "project/templates").string();
        const zav::Expected<> made = corvane::cli::InitProject(options);
        if (!made) {
          // For init any real error code will do, while a run of the recompiler must end in one of
          // the codes ExpectedCode lists.
          EXPECT_NE(made.error().code, error_code::kNone);
        }
      } else {
        // Cleared and then forced, so the run has to generate through the damaged template instead
        // of finding earlier output up to date.
        project.clearOutput();
        const Expected<void> result = project.run(true);
        if (!result) {
          EXPECT_TRUE(ExpectedCode(result.error().code)) << result.error().ToString();
        }
      }
    } catch (const TemplateError&) {
    } catch (const std::exception& error) {
      FAIL() << "not a TemplateError: " << error.what() << "\n" << text;
    }
  }
}

}  // namespace
}  // namespace zav::robustness
