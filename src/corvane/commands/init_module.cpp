/*
 * Adds one DLL module to an existing project's manifest. InitModule finds the manifest in the
 * project root, reduces the arguments to a guest key, a file path and a folder name, and stops
 * with success if an entry already has either of the first two. Otherwise it appends the entry as
 * text to the file's contents and swaps the result in through a temporary file.
 */
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "codegen/log_categories.h"
#include "codegen/config/manifest.h"
#include "corvane/commands/escaped_text.h"
#include "corvane/commands/init_commands.h"
#include "corvane/presentation.h"
#include "zav/error_codes.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

// The three values that identify a module in the manifest.
struct ModuleEntry {
  // Already normalised, so it can be compared with the manifest's guest_path as plain text.
  std::string guest_key;
  std::string file_path;
  std::string module_name;
};

// Looks only in the root itself, not in its subfolders. The extension is tested first, so files of
// other types are never passed to IsManifestFile.
zav::Expected<fs::path> FindManifest(const fs::path& root) {
  std::error_code error;
  fs::directory_iterator it(root, error);
  if (error) {
    return zav::MakeError(zav::error_code::kOperationFailed, "Cannot read project root '{}': {}", root.string(), error.message());
  }
  for (const fs::directory_entry& entry : it) {
    if (entry.path().extension() == ".toml" && zav::codegen::IsManifestFile(entry.path())) {
      return entry.path();
    }
  }
  return zav::MakeError(zav::error_code::kInvalidInput, "No manifest found in project root. Run 'corvane init' first.");
}

// A missing key and a value that is not a string both read as an empty string.
std::string StringAt(const toml::table& table, std::string_view key) {
  return table[key].value_or(std::string());
}

// Whether an entry of [[modules]] has the module's file path or guest key.
zav::Expected<bool> ListsModule(const fs::path& manifest, const ModuleEntry& module) {
  toml::table document;
  try {
    document = toml::parse_file(manifest.string());
  } catch (const toml::parse_error& e) {
    return zav::MakeError(zav::error_code::kInvalidInput, "Manifest parse error: {}", e.description());
  }
  const toml::array* modules = document["modules"].as_array();
  if (modules == nullptr) return false;
  for (const toml::node& element : *modules) {
    const toml::table* table = element.as_table();
    if (table == nullptr) continue;
    // Either match is enough: the same file under another guest path, or the same guest path for
    // another file, counts as listed.
    if (StringAt(*table, "file_path") == module.file_path ||
        StringAt(*table, "guest_path") == module.guest_key) {
      return true;
    }
  }
  return false;
}

// The entry as init's manifest template writes one, its values escaped so
// that they read back as the same texts.
std::string EntryText(const ModuleEntry& module) {
  return fmt::format(
      "\n[[modules]]\nguest_path = \"{}\"\nfile_path = \"{}\"\n"
      "out_directory_path = \"generated/{}\"\nincludes = []\n",
      EscapeTomlString(module.guest_key), EscapeTomlString(module.file_path),
      EscapeTomlString(module.module_name));
}

// Writes a sibling `.tmp` file and renames it over the manifest, so a failed write leaves the old
// manifest intact. Being in the same folder keeps the rename within one file system.
zav::Expected<> ReplaceManifest(const fs::path& manifest, const std::string& content) {
  fs::path tmp = manifest;
  tmp += ".tmp";
  std::error_code ignored;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return zav::MakeError(zav::error_code::kOperationFailed, "Failed to open manifest tmp for writing: {}", tmp.string());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so an error that surfaces only then, such as a full disk, is
    // caught by the test below. It also releases the file before the rename.
    out.close();
    if (!out) {
      fs::remove(tmp, ignored);
      return zav::MakeError(zav::error_code::kOperationFailed, "Failed while writing manifest tmp: {}", tmp.string());
    }
  }
  std::error_code error;
  fs::rename(tmp, manifest, error);
  if (error) {
    fs::remove(tmp, ignored);
    return zav::MakeError(zav::error_code::kOperationFailed, "Failed to rename manifest tmp into place: {}", error.message());
  }
  return {};
}

}  // namespace

zav::Expected<> InitModule(const InitModuleArgs& args) {
  const fs::path root = fs::absolute(fs::path(args.project_root));
  const auto manifest = FindManifest(root);
  if (!manifest) return std::unexpected(manifest.error());
  // The guest path can only be normalised with the project name, which comes from the loaded
  // manifest.
  const auto loaded = zav::codegen::ManifestConfig::Load(*manifest);
  if (!loaded) return zav::MakeError(zav::error_code::kInvalidInput, "Failed to load manifest");

  const fs::path xex = fs::weakly_canonical(fs::absolute(fs::path(args.xex_path)));
  if (!fs::exists(xex)) {
    return zav::MakeError(zav::error_code::kOperationFailed, "XEX file not found: {} (resolved from {})", xex.string(),
                          args.xex_path);
  }
  // lexically_relative compares text without looking at the disk, so both paths are made canonical
  // first. With root /p, /p/assets/a.dll becomes `assets/a.dll`.
  const ModuleEntry module = {
      zav::codegen::NormalizeModuleGuestPath(args.guest_path, loaded->name),
      xex.lexically_relative(fs::weakly_canonical(root)).generic_string(),
      ModuleOutputDirName(xex),
  };

  const auto listed = ListsModule(*manifest, module);
  if (!listed) return std::unexpected(listed.error());
  if (*listed) {
    CORE_LOG_TRACE("Manifest already lists this module; nothing to do.");
    return {};
  }

  // Appending to the original text, rather than writing out a parsed table, keeps the user's
  // comments and layout.
  std::ifstream in(*manifest);
  if (!in) {
    return zav::MakeError(zav::error_code::kOperationFailed, "Failed to open manifest for reading: {}", manifest->string());
  }
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Ends an unterminated last line; the newline that opens the entry then yields a blank line
  // before the `[[modules]]` header.
  if (!content.empty() && content.back() != '\n') content += '\n';
  content += EntryText(module);
  if (auto replaced = ReplaceManifest(*manifest, content); !replaced) return replaced;

  const ui::SectionEntry rows[] = {{"file_path", module.file_path},
                                   {"guest_path", module.guest_key}};
  ui::Section(fmt::format("Module '{}' added to manifest:", module.module_name), rows);
  return {};
}

}  // namespace corvane::cli
