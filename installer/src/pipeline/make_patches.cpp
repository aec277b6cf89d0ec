/*
 * Compares the pipeline's output in the fresh tree with the checkout's generated files and writes
 * what turns the first into the second. The two file lists are merged, and each path gets an entry
 * with its hash on both sides; text files that differ also get a patch. New patches are collected
 * in a side folder and take the place of the live ones after the loop has gone through without an
 * error, followed by generated.lock. Patches that seem to carry generated content, and binary
 * files that differ, come back as attention items rather than as errors.
 */
#include "pipeline/make_patches.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "diff/diff.h"
#include "hash/hash.h"
#include "pipeline/patch_set.h"
#include "platform/platform.h"
#include "util/console.h"
#include "util/files.h"
#include "util/format_size.h"
#include "util/patterns.h"
#include "util/remove_tree.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

// Files of up to 4096 bytes are exempt from the leak test.
constexpr uint64_t kLeakMinimumSize = 4097;
// The share of a file's size that a patch may add; exactly half still passes.
constexpr double kLeakRatio = 0.5;

// Totals for the closing summary. Binary files that differ are in none of the four file counts, so
// these can add up to less than the number of entries.
struct Tally {
  uint64_t identical = 0;
  uint64_t patched = 0;
  uint64_t created = 0;
  uint64_t removed = 0;
  uint64_t patch_bytes = 0;
  uint64_t generated_bytes = 0;
};

// Where the new patches are written, and where the old ones wait while
// the new ones take their place; both inside .installer, which nothing
// publishes or walks.
struct PatchFolders {
  fs::path live;
  fs::path incoming;
  fs::path old;
};

// Prints what each loose file of the checkout is like in the fresh tree.
Result<> report_loose(const GeneratedRules& rules, const fs::path& fresh, const fs::path& root,
                      const std::vector<std::string>& checkout) {
  for (const std::string& path : checkout) {
    if (!any_pattern_matches(rules.loose, path)) continue;
    const fs::path fresh_file = join_rel(fresh, path);
    std::string reason;
    // A missing fresh file is only reported, since loose files are allowed to differ; an
    // unreadable one is an error.
    if (!is_file(fresh_file)) {
      reason = "the pipeline did not produce it (its optional step failed?)";
    } else {
      const auto fresh_hash = sha256_file(fresh_file);
      if (!fresh_hash) return std::unexpected(fresh_hash.error().text);
      const auto our_hash = sha256_file(join_rel(root, path));
      if (!our_hash) return std::unexpected(our_hash.error().text);
      reason = *fresh_hash == *our_hash ? "identical" : "differs (expected: drawn with this machine's fonts)";
    }
    print("    loose " + path + ": " + reason + "\n");
  }
  return {};
}

// Taken out of both lists, loose files get neither an entry in the lock nor a patch.
void drop_loose(const GeneratedRules& rules, std::vector<std::string>& paths) {
  std::erase_if(paths, [&](const std::string& path) { return any_pattern_matches(rules.loose, path); });
}

// Both sorted lists merged, each path once.
std::vector<std::string> union_of(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out;
  out.reserve(a.size() + b.size());
  // std::set_union needs both inputs sorted the same way: {a, c} and {b, c} give {a, b, c}.
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// There are three outcomes: an error if a listed file cannot be read, no value if the tree does
// not have the path, and otherwise the bytes. An empty file is a value, so it is not mistaken for
// a missing one. The binary search relies on the list being sorted.
Result<std::optional<std::string>> read_if_listed(const std::vector<std::string>& list, const fs::path& tree,
                                                  const std::string& path) {
  if (!std::binary_search(list.begin(), list.end(), path)) return std::nullopt;
  auto bytes = platform::read_file(join_rel(tree, path));
  if (!bytes) return std::unexpected(std::move(bytes.error().text));
  return std::move(*bytes);
}

// One NUL byte anywhere makes a file binary; a missing file is not binary.
bool is_binary(const std::optional<std::string>& bytes) {
  return bytes && bytes->find('\0') != std::string::npos;
}

// Rounded to whole percent, so 0.534 becomes "53"; the caller adds the percent sign.
std::string percent_text(double ratio) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, ratio * 100.0, std::chars_format::fixed, 0).ptr;
  return std::string(text, end);
}

// One generated file that differs: its patch, written below the new
// patches folder, and its leak test.
Result<> write_patch(const GeneratedRules& rules, const fs::path& folder, const std::string& path,
                     const std::optional<std::string>& fresh, const std::string& ours, Tally& tally,
                     std::vector<AttentionItem>& attention) {
  print("    diffing " + path + " (" + format_size(ours.size()) + ")\n");
  // A file the pipeline does not produce is diffed against empty text, so its patch carries the
  // whole file.
  const std::string_view old_text = fresh ? std::string_view(*fresh) : std::string_view();
  const UnifiedDiff diff = unified_diff(old_text, ours, path, 3);
  // The patch is applied again before it is written, so that one which would not give back the
  // exact bytes stops the run here and not on a player's machine.
  const auto reproduced = apply_patch(old_text, diff.text);
  if (!reproduced || *reproduced != ours) {
    return std::unexpected("internal error: the patch for " + path + " does not reproduce the file");
  }
  if (auto written = write_file_atomic(join_rel(folder, path + ".patch"), diff.text); !written) return written;
  // The conditional picks the counter to raise: patched when the pipeline made a version of the
  // file, created when it did not.
  ++(fresh ? tally.patched : tally.created);
  tally.patch_bytes += diff.text.size();

  // Listed files skip only the leak test; their patch has been written and counted above.
  if (any_pattern_matches(rules.full_patch_ok, path)) return {};
  const uint64_t size = ours.size();
  // The divisor 1 avoids a division by zero for an empty file.
  const double ratio = static_cast<double>(diff.added_bytes) / static_cast<double>(size == 0 ? 1 : size);
  // A 10000-byte file with 6000 added bytes has ratio 0.6 and is flagged as 60%; with 5000 it
  // passes. A file the pipeline does not produce is flagged from 4097 bytes on, whatever its
  // ratio.
  if (size >= kLeakMinimumSize && (!fresh || ratio > kLeakRatio)) {
    attention.push_back({path, "patch carries " + percent_text(ratio) + "% of the file (" +
                                   format_size(diff.added_bytes) +
                                   " added) -- likely generated content; add/fix a step, or list it in "
                                   "generated.full_patch_ok if it is hand-written"});
  }
  return {};
}

Result<> clear(const fs::path& folder) {
  if (auto removed = remove_tree(folder); !removed) {
    return std::unexpected("clearing " + path_text(folder) + ": " + removed.error().text);
  }
  return {};
}

// The new patches take the place of the old ones; the old folder is
// cleared afterwards (or at the start of the next run).
Result<> swap_in(const PatchFolders& folders) {
  // Remembered because after the first rename the live folder is gone, and the way back below
  // applies only if there was one.
  const bool had_old = platform::link_status(folders.live).has_value();
  if (had_old) {
    if (auto moved = renaming_error.wrap(platform::rename_replace(folders.live, folders.old), folders.live,
                                         folders.old);
        !moved) {
      return moved;
    }
  }
  // The incoming folder comes into being with the first patch written. Without one there is
  // nothing to move in, and the port is left with no patches folder, which fits a set that needs
  // none.
  if (!platform::link_status(folders.incoming)) return {};
  const fs::path parent = folders.live.parent_path();
  if (auto made = creating_dir_error.wrap(create_dir_all(parent), parent); !made) return made;
  auto moved = renaming_error.wrap(platform::rename_replace(folders.incoming, folders.live), folders.incoming, folders.live);
  // If the new folder cannot be moved in, the old one is put back; the error returned is still
  // that of the failed move.
  if (!moved && had_old) (void)platform::rename_replace(folders.old, folders.live);
  return moved;
}

}  // namespace

Result<std::vector<AttentionItem>> make_patches(const PortManifest& manifest, const fs::path& fresh,
                                                const fs::path& root, const fs::path& installer,
                                                std::string_view xex_sha256) {
  const GeneratedRules& rules = manifest.generated;
  auto fresh_files = list_matching_files(fresh, rules.include, rules.exclude, SKIP_DIR_NAMES);
  if (!fresh_files) return std::unexpected(std::move(fresh_files.error()));
  auto our_files = list_matching_files(root, rules.include, rules.exclude, SKIP_DIR_NAMES);
  if (!our_files) return std::unexpected(std::move(our_files.error()));

  // Must run before the loose files are dropped from the list it walks.
  if (auto reported = report_loose(rules, fresh, root, *our_files); !reported) {
    return std::unexpected(std::move(reported.error()));
  }
  drop_loose(rules, *fresh_files);
  drop_loose(rules, *our_files);

  const PatchFolders folders{join_rel(installer, "patches"), join_rel(root, ".installer/patches-new"),
                             join_rel(root, ".installer/patches-old")};
  // Leftovers of an interrupted run go first: stale patches in the incoming folder would be
  // swapped in with the new ones, and the old folder's name has to be free for the rename.
  for (const fs::path& leftover : {folders.incoming, folders.old}) {
    if (auto cleared = clear(leftover); !cleared) return std::unexpected(std::move(cleared.error()));
  }

  PatchSet set{{}, std::string(xex_sha256)};
  Tally tally;
  std::vector<AttentionItem> attention;
  for (const std::string& path : union_of(*fresh_files, *our_files)) {
    auto theirs = read_if_listed(*fresh_files, fresh, path);
    if (!theirs) return std::unexpected(std::move(theirs.error()));
    auto ours = read_if_listed(*our_files, root, path);
    if (!ours) return std::unexpected(std::move(ours.error()));
    // Equal bytes are hashed once.
    const bool same = *theirs && *ours && **theirs == **ours;
    // The base hash is that of the pipeline's output, and it is absent when the pipeline does not
    // produce the file.
    const std::optional<std::string> base = *theirs ? std::optional(sha256_hex(**theirs)) : std::nullopt;
    const std::optional<std::string> final_hash =
        same ? base : *ours ? std::optional(sha256_hex(**ours)) : std::nullopt;
    // The two hashes tell the cases apart: equal ones mean no change, two different ones a change,
    // a final hash alone a new file, and a base hash alone a file to remove. Entries follow the
    // sorted order of the merged list, so the same input gives the same order.
    set.entries.push_back({path, base, final_hash});
    tally.generated_bytes += *ours ? (*ours)->size() : 0;

    // A removal needs no patch file; the entry without a final hash is enough. At least one side
    // exists here, since each path comes from one of the two lists.
    if (!*ours) {
      ++tally.removed;
    } else if (same) {
      ++tally.identical;
    } else if (is_binary(*theirs) || is_binary(*ours)) {
      // No patch is written for a binary file, so it has to come out of a pipeline step; the entry
      // is kept, and the item tells the maintainer what to mend.
      attention.push_back({path, *theirs ? "binary file differs from the pipeline's output -- fix the step that "
                                           "generates it"
                                         : "binary file the pipeline does not produce -- add a step that generates it"});
    } else if (auto written = write_patch(rules, folders.incoming, path, *theirs, **ours, tally, attention); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }

  // An error inside the loop returns before this point, so the live patches and generated.lock are
  // then still those of the previous run.
  if (auto swapped = swap_in(folders); !swapped) return std::unexpected(std::move(swapped.error()));
  if (auto written = write_patch_set(join_rel(installer, "generated.lock"), set); !written) {
    return std::unexpected(std::move(written.error()));
  }
  (void)remove_tree(folders.old);

  print_heading("Patch set written");
  print("    " + std::to_string(tally.identical) + " identical, " + std::to_string(tally.patched) + " patched, " +
        std::to_string(tally.created) + " created by patch, " + std::to_string(tally.removed) + " removed\n");
  print("    patches: " + format_size(tally.patch_bytes) + " for " + format_size(tally.generated_bytes) +
        " of generated files (" + path_text(installer) + "/patches)\n");
  return attention;
}

}  // namespace installer
