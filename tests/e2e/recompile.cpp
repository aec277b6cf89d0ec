/*
 * Drives the project recompiler over a game folder and reports what it generated. Recompile writes
 * a manifest, runs the recompiler on it, then scans the sources found by GeneratedSources for
 * statements that would stop a run. The initialiser is left out of that scan.
 */
#include "e2e/recompile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "codegen/config/manifest.h"
#include "codegen/project_recompiler.h"
#include "zav/error_codes.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The text ends inside [entrypoint], so the switch lines that Recompile appends become keys of
// that table. The output folder named here must match the one Recompile returns.
constexpr const char* kManifest = R"([project]
name = "e2e"
game_root = "game"

[entrypoint]
file_path = "game/default.xex"
out_directory_path = "out"
)";

// The stopping statements of one generated source.
void CollectStops(const fs::path& source, std::vector<std::string>& stops) {
  std::ifstream in(source);
  std::string function;
  for (std::string line; std::getline(in, line);) {
    // The prefix is 16 characters long. For DEFINE_ZAV_FUNC(sub_82000000) the bracket closes at
    // 28, which leaves the 12 characters of sub_82000000. The name holds for the lines below until
    // the next definition.
    if (line.starts_with("DEFINE_ZAV_FUNC(")) function = line.substr(16, line.find(')') - 16);
    const size_t start = line.find_first_not_of('\t');
    if (start == std::string::npos) continue;
    const std::string_view statement = std::string_view(line).substr(start);
    if (statement.starts_with("ZAV_UNIMPLEMENTED(") || statement.starts_with("ZAV_FATAL(")) {
      stops.push_back(fmt::format("{}: {}", function, statement));
    }
  }
}

}  // namespace

// The error_code overload makes a folder that cannot be opened yield an empty list instead of an
// exception. Directory order is unspecified, so sorting keeps the result stable.
std::vector<fs::path> GeneratedSources(const fs::path& output) {
  std::vector<fs::path> sources;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(output, error)) {
    const std::string name = entry.path().filename().string();
    if (name == "e2e_init.cpp" || (name.starts_with("e2e_recomp.") && name.ends_with(".cpp"))) {
      sources.push_back(entry.path());
    }
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

zav::Expected<Recompiled> Recompile(const fs::path& dir, const std::vector<std::string>& switches) {
  const fs::path manifest_path = dir / "e2e_manifest.toml";
  {
    std::ofstream out(manifest_path, std::ios::binary);
    out << kManifest;
    for (const std::string& key : switches) out << key << " = true\n";
    if (!out) return zav::MakeError(zav::error_code::kOperationFailed, "cannot write {}", manifest_path.string());
  }
  auto manifest = zav::codegen::ManifestConfig::Load(manifest_path);
  if (!manifest) return zav::MakeError(zav::error_code::kInvalidInput, "the manifest {} did not load", manifest_path.string());
  zav::codegen::ProjectRecompiler recompiler(std::move(*manifest));
  zav::codegen::RecompileOptions options;
  options.tool_version = "e2e";
  if (auto run = recompiler.Run(options); !run) return std::unexpected(run.error());

  Recompiled recompiled{dir / "out", {}};
  for (const fs::path& source : GeneratedSources(recompiled.output)) {
    if (source.filename() != "e2e_init.cpp") CollectStops(source, recompiled.stops);
  }
  return recompiled;
}

}  // namespace e2e
