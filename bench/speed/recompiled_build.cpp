/*
 * Makes one runnable program for one switch set, with the project folder as the only thing the
 * steps share. The guest executable goes in first, then the generated project, the switches, the
 * benchmark's own sources, and last code generation, configuring and compiling. Each step needs
 * what earlier ones left in the folder, so the order is fixed, and the first failure ends the
 * build and goes to the caller.
 */
#include "recompiled_build.h"

#include <fstream>

#include "process.h"
#include "zav/error_codes.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

// Also forms file names: bench_kernels_manifest.toml and, after the build,
// out/build/linux-amd64-release/bench_kernels.
constexpr const char* kProject = "bench_kernels";
constexpr const char* kPreset = "linux-amd64-release";

zav::Expected<void> Copy(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) return zav::MakeError(zav::error_code::kOperationFailed, "cannot copy {} to {}: {}", from.string(), to.string(), error.message());
  return {};
}

// The switches go into the manifest's [entrypoint] table, its last table.
zav::Expected<void> AppendSwitches(const fs::path& manifest, const std::vector<std::string>& switches) {
  std::ofstream out(manifest, std::ios::app);
  for (const std::string& key : switches) out << key << " = true\n";
  // A failed open leaves the stream failed and turns the writes into nothing, so this check covers
  // opening too.
  if (!out) return zav::MakeError(zav::error_code::kOperationFailed, "cannot write {}", manifest.string());
  return {};
}

}  // namespace

zav::Expected<fs::path> BuildRecompiled(const Tools& tools, const GuestBuild& guest, const SwitchSet& set,
                                        const fs::path& dir) {
  std::error_code error;
  // Clearing an earlier build keeps the existence check at the end from finding an old program.
  fs::remove_all(dir, error);
  fs::create_directories(dir / "game", error);
  if (error) return zav::MakeError(zav::error_code::kOperationFailed, "cannot create {}: {}", dir.string(), error.message());
  if (auto copied = Copy(guest.xex, dir / "game" / "default.xex"); !copied) return std::unexpected(copied.error());

  const fs::path manifest = dir / (std::string(kProject) + "_manifest.toml");
  if (auto made = RunTool({tools.corvane, "init", "--project-name", kProject, "--xex-path", "game/default.xex",
                           "--game-root", "game", "--project-root", dir.string()},
                          dir);
      !made) {
    return std::unexpected(made.error());
  }
  if (auto appended = AppendSwitches(manifest, set.switches); !appended) return std::unexpected(appended.error());
  // Comes after init because copy_file creates no folders, so src must already exist; a main.cpp
  // found there is overwritten.
  for (const auto& [from, to] : {std::pair{"recompiled_main.cpp", "main.cpp"}, std::pair{"kernels.h", "kernels.h"}}) {
    if (auto copied = Copy(tools.programs_dir / from, dir / "src" / to); !copied)
      return std::unexpected(copied.error());
  }

  // Configuring reads the generated source list, so codegen runs once first;
  // the build then finds it up to date.
  const std::vector<std::vector<std::string>> build = {
      {tools.corvane, "codegen", manifest.string()},
      {tools.cmake, "--preset", kPreset, "--no-warn-unused-cli", "-DCMAKE_CXX_COMPILER=" + tools.clangxx,
       "-DCMAKE_PREFIX_PATH=" + tools.sdk_prefix.string()},
      {tools.cmake, "--build", "--preset", kPreset},
  };
  for (const auto& step : build) {
    if (auto done = RunTool(step, dir); !done) return std::unexpected(done.error());
  }
  // The tools don't hand back this path; it is put together from the preset's and the project's
  // names, hence the check.
  const fs::path program = dir / "out" / "build" / kPreset / kProject;
  if (!fs::exists(program, error))
    return zav::MakeError(zav::error_code::kInconsistentProject, "the build of {} made no {}", dir.string(), program.string());
  return program;
}

}  // namespace bench
