/*
 * Brings the generated files of a tree to the state a patch set describes. Each entry may carry a
 * base hash, a final hash or both, and this pair together with the hash of the file on disk
 * decides whether it is kept, patched, created, removed or reported. Mismatches are collected so
 * that one run shows them together, while read, patch and write errors stop at once. Files the
 * rules cover but no entry names are deleted at the end.
 */
#include <set>

#include "diff/diff.h"
#include "hash/hash.h"
#include "pipeline/patch_set.h"
#include "platform/platform.h"
#include "util/console.h"
#include "util/files.h"
#include "util/patterns.h"
#include "util/write_guard.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

constexpr size_t kShownProblems = 25;

struct Counts {
  uint64_t right = 0;
  uint64_t patched = 0;
  uint64_t created = 0;
  uint64_t removed = 0;
};

// Patches the old bytes of one entry into its final state and writes it.
Result<> patch_entry(const fs::path& installer, const PatchEntry& entry, const fs::path& target,
                     std::string_view old_bytes) {
  const fs::path patch_path = patch_file_path(installer, entry.path);
  auto patch = reading_error.wrap(platform::read_file(patch_path), patch_path);
  if (!patch) return std::unexpected(std::move(patch.error()));
  auto patched = apply_patch(old_bytes, *patch);
  if (!patched) return std::unexpected(path_text(patch_path) + ": " + patched.error());
  // The hash is compared before anything is written, so a damaged patch leaves the target as it
  // was.
  if (sha256_hex(*patched) != entry.final) {
    return std::unexpected(path_text(patch_path) +
                           " applied but the result has the wrong hash -- the patch set is damaged");
  }
  return write_file_atomic(target, *patched);
}

// The count covers all problems though the list stops at 25: with 30 of them the text says 30,
// shows 25 and ends in "...".
std::string problems_text(const std::vector<std::string>& problems) {
  std::string shown;
  for (size_t i = 0; i < problems.size() && i < kShownProblems; ++i) {
    if (i > 0) shown += "\n      ";
    shown += problems[i];
  }
  if (problems.size() > kShownProblems) shown += "\n      ...";
  return std::to_string(problems.size()) +
         " generated file(s) do not match what the port's patches were made from:\n      " + shown +
         "\n\n    This usually means a different game version/region, or different Python package versions\n"
         "    (delete the .installer folder and run again to start clean).";
}

}  // namespace

Result<> apply_patch_set(const PortManifest& manifest, const fs::path& root, const fs::path& installer,
                         const PatchSet& set, std::span<const std::string> failed_outputs) {
  const GeneratedRules& rules = manifest.generated;
  // Listed before the first change, so a failing walk leaves the tree untouched.
  auto present = list_matching_files(root, rules.include, rules.exclude, SKIP_DIR_NAMES);
  if (!present) return std::unexpected(std::move(present.error()));
  // The set borrows the path strings of the entries, which stay unchanged for the whole call.
  std::set<std::string_view> entry_paths;
  for (const PatchEntry& entry : set.entries) entry_paths.insert(entry.path);

  Counts counts;
  std::vector<std::string> problems;
  for (const PatchEntry& entry : set.entries) {
    auto target = target_below(root, entry.path);
    if (!target) return std::unexpected(std::move(target.error()));
    const auto type = platform::file_type(*target);
    // A directory at the target counts as no file and is handled by the branches for absent files.
    if (type && *type != platform::FileType::directory) {
      const auto hash = sha256_file(*target);
      if (!hash) return std::unexpected(hash.error().text);
      // Without a final hash the file has no place in the finished tree, so it goes whatever its
      // content.
      if (!entry.final) {
        if (auto removed = platform::remove_file(*target); !removed) {
          return std::unexpected("removing " + path_text(*target) + ": " + removed.error().text);
        }
        ++counts.removed;
      } else if (*hash == *entry.final) {
        ++counts.right;
      } else if (!entry.base) {
        problems.push_back("unexpected   " + entry.path);
      } else if (*hash == *entry.base) {
        const auto old_bytes = platform::read_file(*target);
        if (!old_bytes) return std::unexpected(old_bytes.error().text);
        if (auto patched = patch_entry(installer, entry, *target, *old_bytes); !patched) return patched;
        ++counts.patched;
      } else {
        problems.push_back("differs      " + entry.path);
      }
    } else if (entry.final && !entry.base) {
      // No base means the patch was made against empty content, so the whole file comes out of the
      // patch.
      if (auto created = patch_entry(installer, entry, *target, ""); !created) return created;
      ++counts.created;
    } else if (entry.final && entry.base) {
      // The file should have been generated but is absent. That is excused only when its path
      // matches an output of an optional step that failed.
      if (any_pattern_matches(failed_outputs, entry.path)) {
        print("    WARNING: skipping " + entry.path + " (its optional step failed)\n");
      } else {
        problems.push_back("missing      " + entry.path);
      }
    }
  }

  // A walk never lists or enters links, so removing what it found stays
  // inside the tree.
  uint64_t strays = 0;
  // The loop also runs when problems were found, since those are returned only after it.
  for (const std::string& path : *present) {
    // Paths matching the loose patterns may exist without an entry and are left alone.
    if (entry_paths.contains(path) || any_pattern_matches(rules.loose, path)) continue;
    ++strays;
    (void)platform::remove_file(join_rel(root, path));
  }

  if (!problems.empty()) return std::unexpected(problems_text(problems));
  print("    " + std::to_string(counts.right) + " file(s) already right, " + std::to_string(counts.patched) +
        " patched, " + std::to_string(counts.created) + " created, " + std::to_string(counts.removed) + " removed" +
        (strays > 0 ? ", " + std::to_string(strays) + " stray removed" : std::string()) + "\n");
  return {};
}

}  // namespace installer
