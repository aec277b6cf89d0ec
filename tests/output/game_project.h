#pragma once

// A game folder and a project for the whole-project tests: the title
// default.xex (tests/data/output/title.s with the save and restore helpers
// and one kernel import) and the DLL bin/net.xex, built by the fixture
// builder, and a manifest that names both.

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codegen/config/config_test_support.h"
#include "codegen/config/manifest.h"
#include "codegen/progress_reporter.h"
#include "codegen/project_recompiler.h"
#include "support/xex_fixture.h"

namespace zav::codegen::testing_support {

inline constexpr const char* kTitleDescription = R"(title_id 0x4D5307E6
media_id 0x12345678
version 2.0.3377.49
asm_file analysis/helpers.s
asm_file output/title.s
import xboxkrnl.exe
  function 3 DbgPrint
end
)";

inline constexpr const char* kNetDescription = "base 0x98000000\nmodule_flags 0x8\nasm_file output/net.s\n";

// Records every progress call as one line of text.
class ProgressLog : public ProgressReporter {
 public:
  void OnModuleInfo(const ModuleInfo& info) override {
    calls.push_back(fmt::format("module {} {:08X} {:08X} {}.{}.{}.{} {}", info.name, info.title_id, info.media_id,
                                info.version_major, info.version_minor, info.version_build, info.version_qfe,
                                info.time_stamp != 0));
  }
  void OnStepStart(std::string_view name, std::size_t index) override {
    calls.push_back(fmt::format("step {} {}", name, index));
  }
  void OnPhase(std::string_view name) override { calls.push_back(fmt::format("phase {}", name)); }
  void OnStepDone(std::int64_t elapsed_ms) override { calls.push_back(elapsed_ms >= 0 ? "done" : "done?"); }
  void OnProjectPhaseStart(std::string_view name) override { calls.push_back(fmt::format("project {}", name)); }
  void OnProjectPhaseDone() override { calls.push_back("project done"); }

  std::vector<std::string> calls;
};

// <scratch>/game holds the images, <scratch>/project the manifest, the
// output folders out/default and out/net below it.
class GameProject : public ::testing::Test {
 protected:
  GameProject() : dir_("project") {}

  void SetUp() override {
    Place(kTitleDescription, "game/default.xex");
    Place(kNetDescription, "game/bin/net.xex");
    WriteManifest();
  }

  void Place(const std::string& description, const std::string& relative) {
    auto built = test::BuildXexFixture(description);
    ASSERT_TRUE(built) << built.error().message;
    std::filesystem::create_directories((dir_.path() / relative).parent_path());
    std::filesystem::copy_file(*built, dir_.path() / relative, std::filesystem::copy_options::overwrite_existing);
  }

  // The manifest with `entry` added to [entrypoint] and `modules` as its
  // [[modules]] tables.
  void WriteManifest(const std::string& entry = "", const std::string& modules = kNetModule) {
    dir_.write("project/game_manifest.toml", ManifestText(entry, modules));
  }

  static std::string ManifestText(const std::string& entry, const std::string& modules) {
    return "[project]\nname = \"game\"\ngame_root = \"../game\"\n\n[entrypoint]\n"
           "file_path = \"../game/default.xex\"\nout_directory_path = \"out/default\"\n" +
           entry + "\n" + modules;
  }

  static constexpr const char* kNetModule =
      "[[modules]]\nguest_path = 'game:\\bin\\net.xex'\nfile_path = \"../game/bin/net.xex\"\n"
      "out_directory_path = \"out/net\"\n";

  std::filesystem::path project() const { return dir_.path() / "project"; }
  std::filesystem::path out(const std::string& name = "default") const { return project() / "out" / name; }

  // The code of Run when the manifest does not load, which no error of the
  // toolkit carries.
  static constexpr int32_t kManifestNotLoaded = -1;

  // One run over the manifest as it is on disk now.
  Expected<void> Run(RecompileOptions options = {}) {
    std::optional<ManifestConfig> manifest = ManifestConfig::Load(project() / "game_manifest.toml");
    if (!manifest) return std::unexpected(Error{kManifestNotLoaded, "manifest did not load: " + log_.text(), 0});
    if (options.tool_version.empty()) options.tool_version = "0.10.0-release";
    if (options.progress == nullptr) options.progress = &progress_;
    progress_.calls.clear();
    recompiler_ = std::make_unique<ProjectRecompiler>(std::move(*manifest));
    return recompiler_->Run(options);
  }

  const ProjectRecompiler& last() const { return *recompiler_; }

  LogCapture log_;
  ScratchDir dir_;
  ProgressLog progress_;
  std::unique_ptr<ProjectRecompiler> recompiler_;
};

}  // namespace zav::codegen::testing_support
