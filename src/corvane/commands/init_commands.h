#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "zav/error.h"

// The work of `init` and its nested subcommands `init module` and
// `init achievements`, and the helpers they share.
namespace corvane::cli {

struct InitProjectOptions {
  std::string project_name;
  std::string xex_path;
  std::string game_root;
  std::string project_root;
  bool scan_dll = false;
  std::string template_dir;
  bool force = false;  // the global -f,--force
};

struct InitModuleArgs {
  std::string project_root;
  std::string xex_path;
  std::string guest_path;
};

struct InitAchievementsArgs {
  std::string xex_path;
  std::string output_dir;  // empty: the folder of the XEX
  int32_t language = 1;
};

// Creates a project: the six project files rendered from the templates.
zav::Expected<> InitProject(const InitProjectOptions& options);

// True when the name may name a project; otherwise false with the reason.
bool ValidateProjectName(const std::string& name, std::string& error);

// Appends a [[modules]] entry for a DLL to the project's manifest, unless
// the manifest lists the module already.
zav::Expected<> InitModule(const InitModuleArgs& args);

// Writes achievements.toml and the icons of the XEX's XDBF resource.
zav::Expected<> InitAchievements(const InitAchievementsArgs& args);

// The current UTC time as "YYYY-MM-DD HH:MM:SS UTC".
std::string UtcTimestamp();

// The folder name below "generated/" of a module: the file's stem, lower
// case, with "." and " " turned into "_".
std::string ModuleOutputDirName(const std::filesystem::path& module_path);

}  // namespace corvane::cli
