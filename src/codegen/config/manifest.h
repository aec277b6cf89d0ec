#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/config/config.h"

namespace zav::codegen {

// One executable of a project with its configuration.
struct ManifestModule {
  CodegenConfig config;
  std::string guest_path;  // the module key; empty for the entry point
};

// A project manifest ("..._manifest.toml").
struct ManifestConfig {
  std::string name;
  std::optional<std::string> sdk_version;  // absent when missing or empty
  std::filesystem::path manifest_path;
  std::optional<std::string> game_root;  // absent when missing or empty
  std::filesystem::path manifest_dir;    // base of the configurations' relative paths
  ManifestModule entrypoint;
  std::vector<ManifestModule> modules;  // in file order, keys unique

  // Reads and checks the manifest; no value after an error, which has been
  // logged in the "core" category (or by the configuration loader).
  static std::optional<ManifestConfig> Load(const std::filesystem::path& manifest);

  // Records the toolkit version as [project].sdk_version, rewriting the file
  // through "<manifest>.tmp" and a rename. A manifest that already records
  // this version is left untouched. False after a logged failure; the
  // manifest is then unchanged.
  static bool WriteSdkVersionStamp(const std::filesystem::path& manifest, std::string_view version);
};

// True when the file parses as TOML and its root has a key "project".
bool IsManifestFile(const std::filesystem::path& file);

// Resets `config`, gives it the project's name and loads the table as an
// inline configuration relative to `manifest_dir`.
bool LoadModuleConfig(const toml::table& table, const std::filesystem::path& manifest_dir,
                      std::string_view project_name, CodegenConfig& config);

// The key of a module: its normalised guest path, without a leading
// "<project name in lower case>/assets/".
std::string NormalizeModuleGuestPath(std::string_view guest_path, std::string_view prefix);

}  // namespace zav::codegen
