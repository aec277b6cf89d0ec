#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error_context.h"
#include "util/child_process.h"
#include "toml/toml.h"

// The port manifest, installer/tovin2-installer.toml: everything that is
// particular to one port.
namespace installer {

using TextList = std::vector<std::string>;

struct GameInfo {
  std::string title;
  TextList title_ids;
  TextList xex_sha256;  // lower case
  std::optional<std::string> link_name;
};

struct LayoutConfig {
  std::string port;
  std::string toolkit;
};

struct PythonConfig {
  uint32_t min_major = 3;
  uint32_t min_minor = 10;
  TextList requirements;
  TextList packages;
};

struct GeneratedRules {
  TextList include;
  TextList exclude;
  TextList full_patch_ok;
  TextList loose;
};

struct BuildConfig {
  TextList configure;
  TextList compile;
  TextList configure_unix;
  TextList compile_unix;
  std::string exe;
  std::string exe_unix;
  std::string log;
  bool cpu_variants = false;
};

// The keys `stdout` and `stderr` (names the C library takes for itself).
struct LaunchSpec {
  std::string name;
  std::string cwd;
  TextList args;
  EnvList env;
  std::optional<std::string> stdout_file;
  std::optional<std::string> stderr_file;
};

struct ExportRules {
  TextList exclude;
  TextList keep;
  TextList forbid;
};

struct UpdateConfig {
  std::optional<std::string> repo;
  std::string branch = "main";
  std::string path;
  TextList obsolete;
};

// One table of [[step]], [[prebuild]] or [[postbuild]].
struct Step {
  std::string id;
  std::string title;
  TextList run;
  std::optional<std::string> builtin;
  TextList args;
  std::optional<std::string> cwd;
  EnvList env;
  std::optional<std::string> log;
  std::optional<std::string> for_each;
  TextList mkdirs;
  bool optional = false;
  TextList outputs;
  std::optional<std::string> note;
};

struct PortManifest {
  GameInfo game;
  LayoutConfig layout;
  PythonConfig python;
  GeneratedRules generated;
  BuildConfig build;
  LaunchSpec launch;
  ExportRules export_rules;
  UpdateConfig update;
  std::vector<Step> steps;
  std::vector<Step> prebuild;
  std::vector<Step> postbuild;
};

// Reads the file and builds the record; failures name the path.
Result<PortManifest> load_manifest(const std::filesystem::path& path);

// Builds the record from the manifest's text.
Result<PortManifest> build_manifest(std::string_view text);

// The steps of the array `name` ("step", "prebuild" or "postbuild").
Result<std::vector<Step>> read_steps(const TomlTable& root, std::string_view name);

// The key readers: `owner` is the name that messages use for the table.
Result<std::string> read_required_string(const TomlTable& table, std::string_view owner, std::string_view key);
Result<std::optional<std::string>> read_optional_string(const TomlTable& table, std::string_view owner,
                                                        std::string_view key);
Result<TextList> read_string_list(const TomlTable& table, std::string_view owner, std::string_view key);
Result<EnvList> read_env_table(const TomlTable& table, std::string_view owner);
Result<bool> read_bool(const TomlTable& table, std::string_view owner, std::string_view key);
Result<const TomlTable*> required_section(const TomlTable& root, std::string_view name);
Result<const TomlTable*> optional_section(const TomlTable& root, std::string_view name);

// "3.11" -> 3, 11; a missing minor part gives 10, an unreadable piece 0.
std::pair<uint32_t, uint32_t> parse_min_version(std::string_view text);

}  // namespace installer
