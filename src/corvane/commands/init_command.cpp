/*
 * Builds a new project from command-line options. Parsing only stores an action; when run,
 * InitProject validates the name and paths, optionally scans the game root for DLLs, gathers the
 * results into one JSON object, serialises it once per kind of escaping and renders the project
 * files from their templates. The checks on inputs and existing files come before the first folder
 * is created, so a refused run leaves the project folder as it was. The nested `module` and
 * `achievements` subcommands are registered here too, but their work is done by InitModule and
 * InitAchievements.
 */
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "codegen/log_categories.h"
#include "codegen/config/manifest.h"
#include "codegen/output/template_registry.h"
#include "codegen/output/text_escape.h"
#include "corvane/commands/commands.h"
#include "corvane/commands/escaped_text.h"
#include "corvane/commands/init_commands.h"
#include "corvane/commands/template_utils.h"
#include "corvane/presentation.h"
#include "corvane/version.h"
#include "zav/error_codes.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

struct InitArgs {
  std::string project_name;
  std::string project_root;
  std::string xex_path;
  std::string game_root;
  std::string template_dir;
  bool scan_dll = false;
};

// What happens when the target exists: kAlways replaces it, kKeepExisting leaves it alone even
// under force, and kOverwriteWithForce makes a run without force stop before anything is written.
// A missing file is created in all three modes.
enum class InitFileMode {
  kAlways = 0,
  kKeepExisting = 1,
  kOverwriteWithForce = 2,
};

// The language a project file is written in, which decides how the texts
// of the template data are escaped.
enum class FileLanguage {
  kCmake,
  kToml,
  kCpp,   // the data's texts are checked instead: see CheckIncludableFolder
  kJson,  // reads no data
};

struct InitFile {
  std::string template_id;
  fs::path path;
  InitFileMode mode;
  FileLanguage language;
};

// Makes the path absolute, then resolves symlinks and dot segments as far as the path exists, so a
// project folder still to be created is accepted. `error` is set only when the absolute step
// fails; a failed canonical step falls back to the absolute path.
fs::path ResolvePath(const std::string& text, std::error_code& error) {
  const fs::path absolute = fs::absolute(fs::path(text), error);
  if (error) return {};
  std::error_code canonical_error;
  const fs::path canonical = fs::weakly_canonical(absolute, canonical_error);
  return canonical_error ? absolute : canonical;
}

std::string ToLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Uses forward slashes on every platform, so the text can go into CMake and TOML files. When no
// relative path exists, as between two Windows drives, the path itself is returned.
std::string RelativeGenericPath(const fs::path& path, const fs::path& base) {
  std::error_code error;
  const fs::path relative = fs::relative(path, base, error);
  if (error || relative.empty()) return path.generic_string();
  return relative.generic_string();
}

// main.cpp names the entry point's init header in an #include, whose header
// name has no escapes: a double quote or a control byte cannot be written.
zav::Expected<> CheckIncludableFolder(const std::string& folder) {
  const bool writable = std::none_of(folder.begin(), folder.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '"' || byte < 0x20 || byte == 0x7F;
  });
  if (writable) return {};
  return zav::MakeError(zav::error_code::kInvalidInput, "Entrypoint output folder '{}' cannot be named in a C++ #include",
                        folder);
}

nlohmann::json ScanDllModules(const fs::path& game_root, const fs::path& project_root,
                              const ProjectNames& names) {
  std::vector<fs::path> dlls;
  std::error_code error;
  fs::recursive_directory_iterator it(game_root, fs::directory_options::skip_permission_denied,
                                      error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && ToLower(it->path().extension().string()) == ".dll") {
      dlls.push_back(it->path());
    }
  }
  // Directory iteration order is unspecified; sorting makes repeated scans of the same tree list
  // the modules in the same order.
  std::sort(dlls.begin(), dlls.end());

  nlohmann::json modules = nlohmann::json::array();
  for (const fs::path& dll : dlls) {
    std::error_code relative_error;
    const fs::path relative = fs::relative(dll, game_root, relative_error);
    if (relative_error || relative.empty()) continue;
    modules.push_back({
        {"guest_path",
         zav::codegen::NormalizeModuleGuestPath(relative.generic_string(), names.snake_case)},
        {"file_path", RelativeGenericPath(dll, project_root)},
        {"out_directory_path", "generated/" + ModuleOutputDirName(dll)},
    });
  }
  return modules;
}

// The list order is the order of writing. Only main.cpp and the app header are kept when present,
// since they hold user content; generated/corvane.cmake is rewritten on each run, so edits to it
// are lost.
std::vector<InitFile> InitFiles(const fs::path& root, const ProjectNames& names) {
  return {
      {"init/cmakelists", root / "CMakeLists.txt", InitFileMode::kOverwriteWithForce,
       FileLanguage::kCmake},
      {"init/corvane_cmake", root / "generated" / "corvane.cmake", InitFileMode::kAlways,
       FileLanguage::kCmake},
      {"init/main_cpp", root / "src" / "main.cpp", InitFileMode::kKeepExisting, FileLanguage::kCpp},
      {"init/app_header", root / "src" / (names.snake_case + "_app.h"), InitFileMode::kKeepExisting,
       FileLanguage::kCpp},
      {"init/manifest_toml", root / (names.snake_case + "_manifest.toml"),
       InitFileMode::kOverwriteWithForce, FileLanguage::kToml},
      {"init/cmake_presets", root / "CMakePresets.json", InitFileMode::kOverwriteWithForce,
       FileLanguage::kJson},
  };
}

// The data text of each language, serialised once.
struct DataTexts {
  std::string plain;
  std::string cmake;
  std::string toml;

  const std::string& For(FileLanguage language) const {
    if (language == FileLanguage::kCmake) return cmake;
    if (language == FileLanguage::kToml) return toml;
    return plain;
  }
};

// Strings are escaped inside the JSON before dump() adds JSON's own escaping, which disappears
// again when the text is parsed. A template therefore sees one layer: for TOML, a double quote in
// the data arrives as a backslash and a quote.
DataTexts SerialiseData(const nlohmann::json& data) {
  return {data.dump(), EscapeDataStrings(data, zav::codegen::EscapeCmakeString).dump(),
          EscapeDataStrings(data, EscapeTomlString).dump()};
}

// Gathers the conflicting files before failing, so the user sees them all at once. Files in the
// other two modes are no conflict: one kind is regenerated, the other skipped.
zav::Expected<> RefuseOverwrite(const std::vector<InitFile>& files, const fs::path& root) {
  std::string listed;
  for (const InitFile& file : files) {
    if (file.mode == InitFileMode::kOverwriteWithForce && fs::exists(file.path)) {
      listed += "\n  - " + fs::relative(file.path, root).generic_string();
    }
  }
  if (listed.empty()) return {};
  return zav::MakeError(zav::error_code::kOperationFailed, "Existing project files would be overwritten. Use --force to proceed:{}",
                        listed);
}

// create_directories builds missing parents and does not fail on folders that already exist, so
// this also works on an existing project. Folders created before a failure stay.
zav::Expected<> CreateFolders(const fs::path& root) {
  for (const fs::path& folder : {root, root / "src", root / "generated"}) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
      return zav::MakeError(zav::error_code::kOperationFailed, "Failed to create {}: {}", folder.string(), error.message());
    }
  }
  return {};
}

void RegisterInitModule(CLI::App& init, PendingAction& pending_action) {
  CLI::App* command = init.add_subcommand("module", "Add a DLL module to an existing project");
  command->fallthrough();
  // Shared ownership keeps the option targets alive from registration through parsing to the later
  // run of the action.
  auto args = std::make_shared<InitModuleArgs>();
  command->add_option("--project-root", args->project_root, "Project root containing the manifest")
      ->type_name("PATH")
      ->required();
  command->add_option("--xex-path", args->xex_path, "Path to the DLL XEX")
      ->type_name("PATH")
      ->required();
  command->add_option("--guest-path", args->guest_path, "Guest path for XexLoadImage matching")
      ->type_name("PATH")
      ->required();
  command->callback(
      [args, &pending_action] { pending_action = [args] { return InitModule(*args); }; });
}

void RegisterInitAchievements(CLI::App& init, PendingAction& pending_action) {
  CLI::App* command =
      init.add_subcommand("achievements", "Extract achievement metadata from XEX to TOML");
  command->fallthrough();
  auto args = std::make_shared<InitAchievementsArgs>();
  command->add_option("xex_path", args->xex_path, "Path to the XEX binary")->required();
  command->add_option("output_dir", args->output_dir,
                      "Output directory for achievements.toml (default: XEX directory)");
  command->add_option("--language", args->language,
                      "Language ID to extract strings for (1=English, 2=Japanese, 3=German, "
                      "4=French, 5=Spanish, 6=Italian, 7=Korean, 8=TChinese, 9=Portuguese, "
                      "10=SChinese, 11=Polish, 12=Russian; default: English)");
  command->callback(
      [args, &pending_action] { pending_action = [args] { return InitAchievements(*args); }; });
}

}  // namespace

// Checks for an empty name, then for a leading letter, then each character. `My Game-2` passes,
// `2Game` fails on its first character and `My.Game` on the dot. On success `error` is not
// touched.
bool ValidateProjectName(const std::string& name, std::string& error) {
  if (name.empty()) {
    error = "App name must not be empty";
    return false;
  }
  if (!std::isalpha(static_cast<unsigned char>(name.front()))) {
    error = "App name must start with a letter";
    return false;
  }
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_' || c == '-') continue;
    error = fmt::format(
        "App name contains invalid character '{}'. Only alphanumeric, space, underscore, and "
        "dash are allowed",
        c);
    return false;
  }
  return true;
}

// Runs in three stages: resolve and check the paths, collect the template data, then write. Later
// steps build on earlier ones: the derived names feed the scan and the file names, and the
// resolved root is the base for the stored XEX and game root paths. A failure while writing ends
// the run and leaves the files already written in place.
zav::Expected<> InitProject(const InitProjectOptions& options) {
  if (options.project_name.empty()) return zav::MakeError(zav::error_code::kInvalidInput, "--project_name is required");
  if (options.xex_path.empty()) {
    return zav::MakeError(zav::error_code::kInvalidInput, "--xex_path is required (path to entrypoint XEX)");
  }
  std::string name_error;
  if (!ValidateProjectName(options.project_name, name_error)) {
    // The message is finished text that may quote a brace from the name, so it is placed in the
    // Error directly rather than passed as a format string.
    return std::unexpected(zav::Error{zav::error_code::kInvalidInput, name_error, 0});
  }
  const ProjectNames names = DeriveProjectNames(options.project_name);

  // One error code serves the path steps that follow; each call clears it on success, so it must
  // be tested before the next call.
  std::error_code error;
  const fs::path root = options.project_root.empty() ? fs::current_path(error)
                                                     : ResolvePath(options.project_root, error);
  if (error) return zav::MakeError(zav::error_code::kOperationFailed, "Failed to resolve project root: {}", error.message());

  const fs::path xex = ResolvePath(options.xex_path, error);
  if (error) {
    return zav::MakeError(zav::error_code::kOperationFailed, "Failed to resolve --xex_path '{}': {}", options.xex_path,
                          error.message());
  }
  if (!fs::exists(xex)) return zav::MakeError(zav::error_code::kOperationFailed, "Entrypoint XEX not found: {}", xex.string());
  if (!fs::is_regular_file(xex)) {
    return zav::MakeError(zav::error_code::kOperationFailed, "--xex_path is not a regular file: {}", xex.string());
  }
  const std::string stem = xex.stem().string();
  if (stem.empty()) return zav::MakeError(zav::error_code::kInvalidInput, "--xex_path has no filename: {}", options.xex_path);

  // Without a game root option the XEX's own folder is used, and the containment check below then
  // holds by itself.
  fs::path game_root = xex.parent_path();
  if (!options.game_root.empty()) {
    game_root = ResolvePath(options.game_root, error);
    if (error) {
      return zav::MakeError(zav::error_code::kOperationFailed, "Failed to resolve --game_root '{}': {}", options.game_root,
                            error.message());
    }
  }
  if (!fs::is_directory(game_root)) {
    return zav::MakeError(zav::error_code::kOperationFailed, "--game_root is not a directory: {}", game_root.string());
  }
  // The XEX must lie below the game root. With root /g/data, /g/data/default.xex gives
  // `default.xex`, while /g/default.xex gives `../default.xex`, whose first component rejects it.
  // An empty result means that no relative path exists.
  const fs::path inside = fs::relative(xex, game_root, error);
  if (error || inside.empty() || *inside.begin() == "..") {
    return zav::MakeError(zav::error_code::kInvalidInput, "--xex_path ({}) is not inside --game_root ({})", xex.string(),
                          game_root.string());
  }

  // `Default.xex` gives `generated/default`. Dots and spaces in the stem stay, unlike in the
  // module folders named by ModuleOutputDirName.
  const std::string out_directory = ToLower("generated/" + stem);
  if (auto checked = CheckIncludableFolder(out_directory); !checked) return checked;
  const std::string xex_relative = RelativeGenericPath(xex, root);
  const std::string game_root_relative = RelativeGenericPath(game_root, root);
  const nlohmann::json modules =
      options.scan_dll ? ScanDllModules(game_root, root, names) : nlohmann::json::array();

  zav::codegen::TemplateRegistry registry;
  if (!options.template_dir.empty()) registry.loadOverrides(fs::path(options.template_dir));

  // These keys are the names the templates read, so renaming one here means changing the
  // templates, custom ones included. The output folder goes in under two keys with the same value.
  const nlohmann::json data = {
      {"names", ProjectNamesJson(names)},
      {"sdk_version", kVersion},
      {"sdk_version_full", kVersion},
      {"generated_on", UtcTimestamp()},
      {"include_stamp", true},
      {"xex_path", xex_relative},
      {"game_root", game_root_relative},
      {"out_directory_path", out_directory},
      {"entrypoint_out_dir", out_directory},
      {"modules", modules},
  };
  const DataTexts texts = SerialiseData(data);

  std::vector<ui::SectionEntry> rows = {
      {"Project", names.snake_case},
      {"Root", root.string()},
      {"Entrypoint", xex_relative},
      {"Game root", game_root_relative},
  };
  if (options.scan_dll) rows.push_back({"DLL modules", std::to_string(modules.size())});
  ui::Section("Initializing project:", rows);

  // Tested before the conflict check and the folder creation, both of which expect the root to be
  // a folder or missing.
  if (fs::exists(root) && !fs::is_directory(root)) {
    return zav::MakeError(zav::error_code::kOperationFailed, "Path exists but is not a directory: {}", root.string());
  }
  const std::vector<InitFile> files = InitFiles(root, names);
  if (!options.force) {
    if (auto refused = RefuseOverwrite(files, root); !refused) return refused;
  }
  CORE_LOG_TRACE("Creating directory structure...");
  if (auto created = CreateFolders(root); !created) return created;
  CORE_LOG_TRACE("Generating project files...");
  for (const InitFile& file : files) {
    const std::string shown = fs::relative(file.path, root).generic_string();
    if (file.mode == InitFileMode::kKeepExisting && fs::exists(file.path)) {
      CORE_LOG_DEBUG("  Skipped {} (preserving user content)", shown);
      continue;
    }
    // The text is rendered in full before the file is touched, so a template that fails to render
    // leaves the existing file as it was.
    const std::string text =
        registry.renderFromJsonText(file.template_id, texts.For(file.language));
    if (!write_file_atomic(file.path, text)) {
      return zav::MakeError(zav::error_code::kOperationFailed, "Failed to write {}", file.path.string());
    }
    CORE_LOG_DEBUG("  Created {}", shown);
  }
  return {};
}

void RegisterInit(CLI::App& app, const CliContext& context, PendingAction& pending_action) {
  CLI::App* command = app.add_subcommand("init", "Initialize a new project");
  // Lets options that `init` does not know pass to the parent app, so a global flag such as -f may
  // follow the subcommand name.
  command->fallthrough();
  auto args = std::make_shared<InitArgs>();
  command
      ->add_option("--project-name", args->project_name,
                   "Project name (becomes [project].name in the manifest)")
      ->type_name("NAME")
      ->required();
  command
      ->add_option("--xex-path", args->xex_path, "Path to entrypoint XEX (e.g. assets/Default.xex)")
      ->type_name("PATH")
      ->required();
  command
      ->add_option("--game-root", args->game_root, "Game asset root for DLL guest-path derivation")
      ->type_name("PATH");
  command
      ->add_option("--project-root", args->project_root,
                   "Where to create the project (defaults to current directory)")
      ->type_name("PATH");
  command->add_flag("--scan-dll", args->scan_dll,
                    "Scan --game-root for .dll files and add each as a [[modules]] entry");
  command
      ->add_option("--template-dir", args->template_dir, "Custom template directory for overrides")
      ->type_name("PATH");
  RegisterInitModule(*command, pending_action);
  // A nested subcommand's callback runs first and stores its own work, which
  // this one then leaves in place.
  command->callback([args, &context, &pending_action] {
    if (pending_action) return;
    pending_action = [args, &context] {
      // The options are copied only when the action runs, by which time parsing has filled both
      // `args` and the global force flag, wherever they stood on the command line.
      InitProjectOptions options;
      options.project_name = args->project_name;
      options.xex_path = args->xex_path;
      options.game_root = args->game_root;
      options.project_root = args->project_root;
      options.scan_dll = args->scan_dll;
      options.template_dir = args->template_dir;
      options.force = context.force;
      return InitProject(options);
    };
  });
  RegisterInitAchievements(*command, pending_action);
}

}  // namespace corvane::cli
