// Reading the project manifest.

#include "codegen/config/manifest.h"

#include <toml++/toml.h>

#include "codegen/log_categories.h"
#include "zav/system/paths.h"

namespace zav::codegen {
namespace {

// ASCII classes only: a byte above 127 is never a letter or digit.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first character is tested separately because digits are allowed only after it: "net_2"
// passes, "2net" and "my-net" do not.
bool IsIdentifier(std::string_view name) {
  if (name.empty() || !(is_letter(name[0]) || name[0] == '_')) return false;
  for (char c : name) {
    if (!is_letter(c) && !is_digit(c) && c != '_') return false;
  }
  return true;
}

// The key's string; empty when it is missing or not a string.
std::string StringOrEmpty(const toml::table& table, std::string_view key) {
  // The typed lookup gives null both for a missing key and for a value of another type, so callers
  // cannot tell the two apart.
  const toml::value<std::string>* value = table.get_as<std::string>(key);
  return value != nullptr ? value->get() : std::string();
}

// Folds missing, wrongly typed and empty into one absent state, so a value that is present always
// has text.
std::optional<std::string> NonEmptyString(const toml::table& table, std::string_view key) {
  std::string value = StringOrEmpty(table, key);
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<toml::table> ParseManifest(const std::filesystem::path& path) {
  try {
    return toml::parse_file(path.string());
  } catch (const toml::parse_error& error) {
    CORE_LOG_ERROR("Failed to parse manifest {}: {}", path.string(), error.description());
    return std::nullopt;
  }
}

}  // namespace

// With the prefix "Game", a path normalised to "game/assets/net.xex" becomes "net.xex". An empty
// prefix strips nothing.
std::string NormalizeModuleGuestPath(std::string_view guest_path, std::string_view prefix) {
  std::string key = system::NormalizeGuestPath(guest_path);
  if (prefix.empty()) return key;
  std::string lowered;
  for (char c : prefix) lowered += to_lower(c);
  lowered += "/assets/";
  // Only a match at the very start is removed; the same text deeper in the path stays part of the
  // key.
  if (key.starts_with(lowered)) key.erase(0, lowered.size());
  return key;
}

// The reset keeps settings from an earlier load out of this one. The result is the loader's own
// success or failure.
bool LoadModuleConfig(const toml::table& table, const std::filesystem::path& manifest_dir,
                      std::string_view project_name, CodegenConfig& config) {
  config = CodegenConfig{};
  config.project_name = std::string(project_name);
  return config.LoadFromTable(table, manifest_dir);
}

// A file that cannot be parsed is simply no manifest, so the error is swallowed without a log
// entry, unlike in ParseManifest.
bool IsManifestFile(const std::filesystem::path& file) {
  try {
    return toml::parse_file(file.string()).contains("project");
  } catch (const toml::parse_error&) {
    return false;
  }
}

// Checks run in file-independent order: project, entry point, then modules. The first failure ends
// the load, so a caller never receives a half-filled manifest.
std::optional<ManifestConfig> ManifestConfig::Load(const std::filesystem::path& manifest) {
  const std::string shown = manifest.string();
  const std::optional<toml::table> root = ParseManifest(manifest);
  // ParseManifest has already logged the reason.
  if (!root) return std::nullopt;

  const toml::table* project = root->get_as<toml::table>("project");
  if (project == nullptr) {
    CORE_LOG_ERROR("Manifest missing [project] section: {}", shown);
    return std::nullopt;
  }
  ManifestConfig result;
  result.name = StringOrEmpty(*project, "name");
  if (result.name.empty()) {
    CORE_LOG_ERROR("Manifest missing [project].name: {}", shown);
    return std::nullopt;
  }
  if (!IsIdentifier(result.name)) {
    CORE_LOG_ERROR(
        "Manifest [project].name '{}' is not a valid identifier (letters, digits, underscore; must not start "
        "with a digit): {}",
        result.name, shown);
    return std::nullopt;
  }
  result.sdk_version = NonEmptyString(*project, "sdk_version");
  result.game_root = NonEmptyString(*project, "game_root");
  result.manifest_path = manifest;
  // Every executable's configuration is loaded relative to this folder, so it must be set before
  // the first LoadModuleConfig call.
  result.manifest_dir = manifest.parent_path();

  const toml::table* entrypoint = root->get_as<toml::table>("entrypoint");
  if (entrypoint == nullptr) {
    CORE_LOG_ERROR("Manifest missing [entrypoint] section: {}", shown);
    return std::nullopt;
  }
  // The entry point goes through the same loader as the modules but needs no guest_path; its key
  // stays empty.
  if (!LoadModuleConfig(*entrypoint, result.manifest_dir, result.name, result.entrypoint.config)) {
    return std::nullopt;
  }

  const toml::array* modules = root->get_as<toml::array>("modules");
  // A manifest without modules is valid and just skips the loop.
  const size_t module_count = modules != nullptr ? modules->size() : 0;
  // Messages count entries from zero, so the first module is reported as #0.
  for (size_t number = 0; number < module_count; ++number) {
    const toml::table* entry = (*modules)[number].as_table();
    if (entry == nullptr) {
      CORE_LOG_ERROR("Manifest [[modules]] entry #{} is not a table", number);
      return std::nullopt;
    }
    ManifestModule module;
    if (!LoadModuleConfig(*entry, result.manifest_dir, result.name, module.config)) return std::nullopt;
    const std::optional<std::string> guest_path = NonEmptyString(*entry, "guest_path");
    if (!guest_path) {
      CORE_LOG_ERROR("Manifest [[modules]] entry #{} missing guest_path", number);
      return std::nullopt;
    }
    // The key is normalised before the comparison below, so two spellings that reduce to the same
    // key count as duplicates.
    module.guest_path = NormalizeModuleGuestPath(*guest_path, result.name);
    for (const ManifestModule& earlier : result.modules) {
      if (earlier.guest_path == module.guest_path) {
        CORE_LOG_ERROR("Manifest [[modules]] duplicate guest_path '{}' (entry #{})", module.guest_path, number);
        return std::nullopt;
      }
    }
    // Added only after passing the duplicate check, which keeps the keys in the list unique.
    result.modules.push_back(std::move(module));
  }
  return result;
}

}  // namespace zav::codegen
