#include <stdlib.h>

#include <cctype>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "codegen/emit/emission_scenarios.h"
#include "groundtruth/process.h"
#include "groundtruth/toolchain.h"

namespace gt {
namespace {

using namespace std::chrono_literals;
using zav::codegen::testing_support::EmissionImage;
using zav::codegen::testing_support::EmissionScenario;
using zav::codegen::testing_support::EmissionScenarios;

bool IdentifierChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// The text with every identifier of `names` followed by the suffix.
std::string Renamed(const std::string& text, const std::set<std::string>& names, const std::string& suffix) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (!IdentifierChar(text[i])) {
      out += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && IdentifierChar(text[end])) ++end;
    const std::string word = text.substr(i, end - i);
    out += names.contains(word) ? word + suffix : word;
    i = end;
  }
  return out;
}

// The declarations of every function a scenario's texts define or call, then
// the texts, with the names it defines made its own so that the scenarios
// share one source.
std::string SourceOf(const EmissionScenario& scenario, size_t index) {
  EmissionImage image;
  scenario.build(image);
  const std::vector<std::string> texts = image.emitAll();
  std::set<std::string> defined;
  for (const auto& [address, node] : image.context().graph.by_address()) {
    if (node->authority != zav::codegen::FunctionAuthority::kImport) {
      defined.insert(zav::codegen::EmittedName(*node, image.emitContext()));
    }
  }
  std::set<std::string> names(image.referenced.begin(), image.referenced.end());
  names.insert(defined.begin(), defined.end());
  std::string source = "// " + std::string(scenario.name) + "\n";
  for (const std::string& name : names) source += "DECLARE_ZAV_FUNC(" + name + ");\n";
  for (const std::string& text : texts) source += text;
  return Renamed(source, defined, "_" + std::to_string(index));
}

// Every function the emission scenarios emit, compiled at once with the
// flags and configuration header of the harness.
TEST(EmittedFunctions, CompileUnderTheFlagsOfGeneratedCode) {
  const Toolchain& tools = BuildToolchain();
  if (tools.clangxx.empty()) GTEST_SKIP() << "clang++ was not found by the build";
  std::error_code error;
  std::filesystem::create_directories(tools.work_dir, error);
  std::string pattern = (tools.work_dir / "emission-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir(pattern);
  const std::filesystem::path file = dir / "emitted.cpp";
  {
    std::ofstream out(file);
    for (size_t k = 0; k < EmissionScenarios().size(); ++k) out << SourceOf(EmissionScenarios()[k], k) << "\n";
  }
  std::vector<std::string> argv = {tools.clangxx};
  argv.insert(argv.end(), tools.compile_flags.begin(), tools.compile_flags.end());
  argv.insert(argv.end(), {"-fsyntax-only", file.string()});
  const auto compiled = RunTool(argv, 120s);
  ASSERT_TRUE(compiled) << compiled.error().message << "\n(source kept in " << file.string() << ")";
  std::filesystem::remove_all(dir, error);
}

}  // namespace
}  // namespace gt
