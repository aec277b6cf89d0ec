#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toml/manifest.h"
#include "util/error_context.h"

// The port's patch set, installer/generated.lock with one unified diff per
// changed file under installer/patches/: every generated file with the hash
// the pipeline produces and the hash it must have after the port's edits.
namespace installer {

struct PatchEntry {
  std::string path;                 // below the checkout root, "/"-separated
  std::optional<std::string> base;  // absent: the pipeline does not produce the file
  std::optional<std::string> final;  // absent: the file must not exist after patching
};

struct PatchSet {
  std::vector<PatchEntry> entries;  // in file order
  std::optional<std::string> xex;   // the default.xex the set was made from
};

// Nothing when the file does not exist. A malformed line, or an entry path
// that could leave the checkout, fails with the file's path and the line.
Result<std::optional<PatchSet>> read_patch_set(const std::filesystem::path& path);

// The two header lines, "xex" when known, one "file <base> <final> <path>"
// per entry ("-" for an absent hash), written atomically.
Result<> write_patch_set(const std::filesystem::path& path, const PatchSet& set);

// installer/patches/<entry path>.patch
std::filesystem::path patch_file_path(const std::filesystem::path& installer, std::string_view entry_path);

// Brings freshly generated files to the port's final state: patches what
// the pipeline produced, creates and removes what the set says, removes
// generated files that are neither in the set nor loose, and refuses files
// that are not what the patches were made from (after handling all the
// others). A missing entry that matches one of `failed_outputs` (the
// outputs of optional steps that failed) is skipped with a warning.
Result<> apply_patch_set(const PortManifest& manifest, const std::filesystem::path& root,
                         const std::filesystem::path& installer, const PatchSet& set,
                         std::span<const std::string> failed_outputs);

// Whether every entry is in its final state (an empty set never is).
Result<bool> tree_matches_patch_set(const std::filesystem::path& root, const PatchSet& set);

}  // namespace installer
