#pragma once

// A project in a scratch folder for the whole-pipeline runs: game/ holds
// the title default.xex and the DLL bin/net.xex of the output tests,
// project/ the manifest, whose output folders lie below project/out.

#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "codegen/project_recompiler.h"
#include "robustness/fuzz_support.h"
#include "zav/error.h"

namespace zav::robustness {

class ScratchProject {
 public:
  // Places the DLL; fails the test when it cannot be built.
  explicit ScratchProject(const Scratch& scratch);

  void placeTitle(std::span<const uint8_t> bytes) const;
  // The manifest with `entry` added to [entrypoint] and, with `with_dll`,
  // the DLL's [[modules]] table.
  static std::string ManifestText(bool with_dll, std::string_view entry = {});
  std::filesystem::path writeManifest(std::string_view text) const;
  // Empties the output folders.
  void clearOutput() const;

  // One run of the project recompiler over the manifest as it is on disk:
  // kManifestNotLoaded when the manifest does not load.
  Expected<void> run(bool force);
  const codegen::ProjectRecompiler& last() const { return *recompiler_; }

  std::filesystem::path manifest() const { return scratch_.path() / "project/game_manifest.toml"; }
  std::filesystem::path out(const char* name = "default") const { return scratch_.path() / "project/out" / name; }

 private:
  const Scratch& scratch_;
  std::unique_ptr<codegen::ProjectRecompiler> recompiler_;
};

// The code of a run whose manifest did not load, which no error of the
// toolkit carries.
inline constexpr int kManifestNotLoaded = -1;

// The .cpp files of a folder, sorted.
std::vector<std::filesystem::path> SourcesOf(const std::filesystem::path& folder);

// The codes a run may end with on damaged input.
bool ExpectedCode(int code);

}  // namespace zav::robustness
