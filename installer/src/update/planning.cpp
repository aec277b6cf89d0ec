/*
 * Works out what an update has to change by comparing the published tree on GitHub with the
 * checkout. plan_update resolves the branch to a commit and asks for the file list of exactly that
 * commit, which read_tree filters into a map keyed by install path. From that map come the
 * downloads, the list of tree files and, together with the recorded update state and the manifest,
 * the removals. An error in either request or in reading the list ends planning with no partial
 * plan.
 */
#include "update/planning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "platform/platform.h"
#include "toml/json.h"
#include "update/blob_id.h"
#include "update/curl.h"
#include "update/update_paths.h"
#include "update/update_state.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {

namespace {

constexpr std::string_view kManifestPath = "installer/tovin2-installer.toml";

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The first `count` characters (code points) of a UTF-8 text.
std::string first_characters(std::string_view text, size_t count) {
  size_t end = 0;
  for (size_t seen = 0; end < text.size() && seen < count; ++seen) {
    // Bytes of the form 10xxxxxx continue a character, so they are passed along with its first
    // byte and the cut never splits one; é, bytes C3 A9, counts once.
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return std::string(text.substr(0, end));
}

Result<std::string> fetch_commit(const std::string& repo_address, const UpdateSource& source,
                                 std::optional<unsigned> time_limit) {
  auto answer = curl_get(source, repo_address + "/commits/" + url_encode_path(source.branch),
                         "application/vnd.github.sha", time_limit);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const std::string text = utf8_lossy(*answer);
  const std::string_view commit = trim_unicode(text);
  // The id goes into the next address and into the plan, so an answer such as an HTML page is
  // stopped here; the message quotes at most 60 characters of it.
  bool valid = commit.size() == 40;
  for (const char c : commit) valid = valid && is_hex_digit(c);
  if (!valid) {
    return std::unexpected("GitHub did not return a commit for " + source.repo + " branch " + source.branch +
                           " (got '" + first_characters(commit, 60) + "')");
  }
  return std::string(commit);
}

uint64_t saturated_size(const JsonValue* size) {
  if (size == nullptr || size->number() == nullptr) return 0;
  const double value = *size->number();
  if (std::isnan(value) || value <= 0) return 0;
  // The bound is 2 to the power 64, the first double that no longer fits; converting it or
  // anything larger to uint64_t would be undefined.
  if (value >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(value);
}

// The install path of a relative repository path; nothing when the update
// does not install it.
std::optional<std::string> install_path_of(const PortManifest& manifest, const std::string& relative) {
  // Only the comparison ignores letter case; a path with no special rule keeps the case the
  // repository gives it.
  const std::string lower = ascii_lower(relative);
  if (lower == "installer/bin/tovin2-installer.exe") return "installer/tovin2-installer.exe";
  if (lower == "installer/bin/tovin2-launch.exe") return manifest.game.title + ".exe";
  // Must come after the two programs, which lie in this folder as well; everything else in it is
  // left out.
  if (lower.starts_with("installer/bin/")) return std::nullopt;
  if (relative.empty()) return std::nullopt;
  return relative;
}

bool is_program_file(const PortManifest& manifest, std::string_view install_path) {
  return ascii_iequals(install_path, "installer/tovin2-installer.exe") ||
         ascii_iequals(install_path, manifest.game.title + ".exe");
}

// One element of the tree; nothing when it is skipped.
std::optional<PlanEntry> plan_entry(const PortManifest& manifest, const JsonValue& element,
                                    std::string_view prefix) {
  if (element.object() == nullptr || element.object()->empty()) return std::nullopt;
  const JsonValue* type = json_object_get(element, "type");
  if (type == nullptr || type->string() == nullptr || *type->string() != "blob") return std::nullopt;
  const JsonValue* mode = json_object_get(element, "mode");
  // Mode 120000 is git's symbolic link, whose blob holds the target path, not file content.
  if (mode != nullptr && mode->string() != nullptr && *mode->string() == "120000") return std::nullopt;
  const JsonValue* path = json_object_get(element, "path");
  const JsonValue* sha = json_object_get(element, "sha");
  if (path == nullptr || path->string() == nullptr || sha == nullptr || sha->string() == nullptr) {
    return std::nullopt;
  }
  const std::string& repo_path = *path->string();
  // A non-empty prefix ends in a slash, so with folder app the path apple/x does not match.
  if (!repo_path.starts_with(prefix)) return std::nullopt;
  auto install_path = install_path_of(manifest, repo_path.substr(prefix.size()));
  if (!install_path || install_path->empty()) return std::nullopt;
  if (has_unsafe_component(*install_path)) return std::nullopt;
  // The two programs are exempt from the skip rules, so an update can replace them even where the
  // rules cover their paths.
  if (!is_program_file(manifest, *install_path) && update_skips_path(manifest, *install_path)) return std::nullopt;
  // The id is lowered because git_blob_id gives lower-case digits and the two are compared as
  // text.
  return PlanEntry{std::move(*install_path), repo_path, ascii_lower(*sha->string()),
                   saturated_size(json_object_get(element, "size"))};
}

Result<std::map<std::string, PlanEntry>> read_tree(const PortManifest& manifest, const UpdateSource& source,
                                                   std::string_view answer) {
  auto tree = parse_json(answer);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const std::string no_list = "unexpected answer from GitHub (no file list)";
  if (tree->object() == nullptr || tree->object()->empty()) return std::unexpected(no_list);
  const JsonValue* truncated = json_object_get(*tree, "truncated");
  // A truncated list would make existing files look removed from the tree, and plan_removals could
  // then plan to delete them.
  if (truncated != nullptr && truncated->boolean() != nullptr && *truncated->boolean()) {
    return std::unexpected("the repository has too many files for GitHub's file list; updating needs a smaller tree");
  }
  const JsonValue* elements = json_object_get(*tree, "tree");
  if (elements == nullptr || elements->array() == nullptr) return std::unexpected(no_list);

  const std::string prefix = source.path.empty() ? std::string() : source.path + "/";
  std::map<std::string, PlanEntry> entries;
  for (const JsonValue& element : *elements->array()) {
    if (auto entry = plan_entry(manifest, element, prefix)) {
      const std::string key = entry->install_path;
      // Two repository paths can map to one install path; the later element wins, so each path is
      // planned once.
      entries.insert_or_assign(key, std::move(*entry));
    }
  }
  if (entries.empty()) {
    return std::unexpected(source.repo + " (branch " + source.branch +
                           (source.path.empty() ? "" : ", folder " + source.path) + ") has no files to install");
  }
  // A tree without the manifest is taken for the wrong repository or folder; going on could plan
  // the removal of files installed before.
  if (!entries.contains(std::string(kManifestPath))) {
    return std::unexpected(source.repo + " does not look like this port's published tree (no " +
                           std::string(kManifestPath) +
                           (source.path.empty() ? " at the repository root" : " under " + source.path) +
                           "). Check [update] repo/path in installer/tovin2-installer.toml.");
  }
  return entries;
}

// Files the last update installed, then [update] obsolete, that the tree
// no longer has and that still exist as plain files reached without links.
// A path that differs from a file of the tree only in letter case names
// that same file on Windows, so it stays.
std::vector<std::string> plan_removals(const std::filesystem::path& root, const PortManifest& manifest,
                                       const std::map<std::string, PlanEntry>& entries) {
  std::set<std::string> tree_lower;
  for (const auto& [install_path, entry] : entries) tree_lower.insert(ascii_lower(install_path));
  std::vector<std::string> candidates = read_update_state(root).files;
  candidates.insert(candidates.end(), manifest.update.obsolete.begin(), manifest.update.obsolete.end());
  std::vector<std::string> removals;
  for (const std::string& path : candidates) {
    if (tree_lower.contains(ascii_lower(path)) || has_unsafe_component(path) ||
        update_skips_path(manifest, path)) {
      continue;
    }
    auto target = checkout_target(root, path);
    if (!target || platform::entry_kind(*target) != platform::EntryKind::file ||
        platform::file_type(*target) != platform::FileType::regular) {
      continue;
    }
    // A path may be both recorded and listed as obsolete; it is planned once, in the order first
    // seen.
    if (std::find(removals.begin(), removals.end(), path) != removals.end()) continue;
    removals.push_back(path);
  }
  return removals;
}

}  // namespace

// A missing or unreadable file counts as needing a download, since file_matches_blob then returns
// false.
bool entry_needs_download(const std::filesystem::path& root, const PlanEntry& entry) {
  return !file_matches_blob(join_rel(root, entry.install_path), entry.blob_id);
}

Result<UpdatePlan> plan_update(const std::filesystem::path& root, const PortManifest& manifest,
                               const UpdateSource& source, std::optional<unsigned> time_limit_seconds) {
  const std::string repo_address = update_api_base() + "/repos/" + source.repo;
  UpdatePlan plan;
  auto commit = fetch_commit(repo_address, source, time_limit_seconds);
  if (!commit) return std::unexpected(std::move(commit.error()));
  plan.commit = std::move(*commit);

  // The tree is asked for by commit, not by branch, so a push between the two requests cannot mix
  // two versions. The time limit applies to each request separately: 10 seconds allow up to 20 in
  // all.
  auto answer = curl_get(source, repo_address + "/git/trees/" + plan.commit + "?recursive=1",
                         "application/vnd.github+json", time_limit_seconds);
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto entries = read_tree(manifest, source, *answer);
  if (!entries) return std::unexpected(std::move(entries.error()));

  // The map is sorted by install path, so downloads and tree_files come out in that order;
  // tree_files also lists files that are already up to date.
  for (const auto& [install_path, entry] : *entries) {
    if (entry_needs_download(root, entry)) plan.downloads.push_back(entry);
    plan.tree_files.push_back(install_path);
  }
  plan.removals = plan_removals(root, manifest, *entries);
  return plan;
}

}  // namespace installer
