/*
 * Selects the files of a source tree that may be published and copies them to another folder. The
 * walk leaves out whole folders where it can, then each remaining path is judged by the generated,
 * keep and exclude patterns. The forbid patterns act as a last barrier: one match refuses the
 * whole export before any file is copied.
 */
#include "pipeline/export_tree.h"

#include <algorithm>

#include "platform/platform.h"
#include "util/files.h"
#include "util/patterns.h"
#include "util/text.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

// Compares without regard to ASCII case. The added "/" keeps to whole names: "game" skips "game"
// and "game/data" but not "gamepad".
bool is_skipped(std::span<const std::string> skip, std::string_view folder) {
  const std::string lower = ascii_lower(folder);
  return std::any_of(skip.begin(), skip.end(), [&](const std::string& path) {
    const std::string wanted = ascii_lower(path);
    return lower == wanted || lower.starts_with(wanted + "/");
  });
}

// An exclude pattern that names a whole folder ("dir/" or "dir/**")
// matches a made-up child of it.
bool excluded_as_a_whole(const ExportRules& rules, std::string_view folder) {
  // For the folder "docs" this tests "docs/\x01", a name that real files hardly ever have, so a
  // match speaks for the folder and not for a certain file.
  const std::string child = std::string(folder) + "/\x01";
  return std::any_of(rules.exclude.begin(), rules.exclude.end(), [&](const std::string& pattern) {
    return (pattern.ends_with('/') || pattern.ends_with("/**")) && pattern_matches(pattern, child);
  });
}

bool enter_folder(const ExportRules& rules, std::span<const std::string> skip, std::string_view folder) {
  if (is_skipped(skip, folder)) return false;
  // An excluded folder is still entered when a keep pattern could match something inside it;
  // otherwise those files would never be seen.
  return !excluded_as_a_whole(rules, folder) || patterns_may_match_below(rules.keep, folder);
}

bool is_published(const PortManifest& manifest, const std::string& path) {
  const GeneratedRules& generated = manifest.generated;
  // The order decides: generated files stay out even if a keep pattern names them, and keep then
  // wins over exclude.
  if (included_by_patterns(generated.include, generated.exclude, path)) return false;
  if (any_pattern_matches(manifest.export_rules.keep, path)) return true;
  return !any_pattern_matches(manifest.export_rules.exclude, path);
}

}  // namespace

Result<std::vector<std::string>> export_file_list(const PortManifest& manifest, const fs::path& root,
                                                  std::span<const std::string> skip) {
  const ExportRules& rules = manifest.export_rules;
  auto files =
      walk_files(root, SKIP_DIR_NAMES, [&](std::string_view folder) { return enter_folder(rules, skip, folder); });
  if (!files) return files;
  std::vector<std::string> kept;
  for (std::string& path : *files) {
    if (is_published(manifest, path)) kept.push_back(std::move(path));
  }
  std::vector<std::string> forbidden;
  // Checks only what would really be published, so a forbidden file that is already excluded
  // causes no error.
  for (const std::string& path : kept) {
    if (any_pattern_matches(rules.forbid, path)) forbidden.push_back(path);
  }
  if (!forbidden.empty()) {
    std::string listed;
    for (const std::string& path : forbidden) listed += (listed.empty() ? "" : "\n  ") + path;
    return std::unexpected("the export would include " + std::to_string(forbidden.size()) +
                           " file(s) listed in [export] forbid (private, never published):\n  " + listed +
                           "\nAdd them to [export] exclude.");
  }
  return kept;
}

Result<ExportedTree> export_tree(const PortManifest& manifest, const fs::path& root, const fs::path& out) {
  std::vector<std::string> skip;
  if (manifest.game.link_name) skip.push_back(*manifest.game.link_name);
  // An output folder inside the tree is skipped, so that the results of an earlier export are not
  // exported again.
  if (auto inside = relative_path(full_path(root), full_path(out))) skip.push_back(*inside);
  auto files = export_file_list(manifest, root, skip);
  if (!files) return std::unexpected(std::move(files.error()));
  ExportedTree exported;
  for (const std::string& path : *files) {
    const fs::path source = join_rel(root, path);
    if (auto copied = installer::copy_file(source, join_rel(out, path)); !copied) return std::unexpected(copied.error());
    const auto status = platform::link_status(source);
    // If the status cannot be read after the copy, the file still counts but adds no bytes to the
    // total.
    exported.bytes += status ? status->size : 0;
    ++exported.files;
  }
  return exported;
}

}  // namespace installer
