/*
 * Lays out a project in a scratch folder and runs the project recompiler over it, so that tests
 * can damage its inputs between runs. The constructor leaves the DLL in place; a caller then
 * places a title and writes a manifest before calling run(), which loads that manifest from disk
 * each time. A run that gets past loading replaces the stored recompiler. last() dereferences that
 * object, so it needs such a run first, and its reference ends with the next one.
 */
#include "robustness/scratch_project.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "codegen/config/manifest.h"
#include "output/game_project.h"
#include "support/xex_fixture.h"
#include "zav/error_codes.h"

namespace zav::robustness {

namespace fs = std::filesystem;

ScratchProject::ScratchProject(const Scratch& scratch) : scratch_(scratch) {
  auto dll = test::BuildXexFixtureBytes(codegen::testing_support::kNetDescription);
  if (!dll) {
    ADD_FAILURE() << dll.error().message;
    return;
  }
  scratch_.write("game/bin/net.xex", std::string_view(reinterpret_cast<const char*>(dll->data()), dll->size()));
}

void ScratchProject::placeTitle(std::span<const uint8_t> bytes) const {
  scratch_.write("game/default.xex", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string ScratchProject::ManifestText(bool with_dll, std::string_view entry) {
  std::string text = "[project]\nname = \"game\"\ngame_root = \"../game\"\n\n[entrypoint]\n"
                     "file_path = \"../game/default.xex\"\nout_directory_path = \"out/default\"\n";
  // The extra text must come before [[modules]]: here its keys still belong to [entrypoint], and
  // after the next header they would fall into the DLL's table.
  text += entry;
  if (with_dll) {
    text += "\n[[modules]]\nguest_path = 'game:\\bin\\net.xex'\nfile_path = \"../game/bin/net.xex\"\n"
            "out_directory_path = \"out/net\"\n";
  }
  return text;
}

fs::path ScratchProject::writeManifest(std::string_view text) const {
  return scratch_.write("project/game_manifest.toml", text);
}

void ScratchProject::clearOutput() const { scratch_.clear("project/out"); }

Expected<void> ScratchProject::run(bool force) {
  std::optional<codegen::ManifestConfig> manifest = codegen::ManifestConfig::Load(this->manifest());
  if (!manifest) return MakeError(kManifestNotLoaded, "the manifest did not load");
  recompiler_ = std::make_unique<codegen::ProjectRecompiler>(std::move(*manifest));
  codegen::RecompileOptions options;
  options.force = force;
  options.tool_version = "0.10.0-release";
  return recompiler_->Run(options);
}

std::vector<fs::path> SourcesOf(const fs::path& folder) {
  std::vector<fs::path> sources;
  std::error_code error;
  // With the error_code overload a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".cpp") sources.push_back(entry.path());
  }
  // Directory iteration has no fixed order, so sorting keeps the compile order repeatable.
  std::sort(sources.begin(), sources.end());
  return sources;
}

bool ExpectedCode(int code) {
  return code == error_code::kOperationFailed || code == error_code::kNoExceptionData ||
         code == error_code::kInvalidInput || code == error_code::kInconsistentProject;
}

}  // namespace zav::robustness
