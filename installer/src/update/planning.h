#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "toml/manifest.h"
#include "update/update_source.h"
#include "util/error_context.h"

// What an update changes: the branch's commit and tree on GitHub compared,
// file by file through git blob ids, with the checkout on disk. Nothing is
// changed here.
namespace installer {

struct PlanEntry {
  std::string install_path;  // below the checkout root; the plan's key
  std::string repo_path;     // as the tree gives it, [update] path in front
  std::string blob_id;       // lower case
  uint64_t size = 0;         // as the tree gives it; 0 when it gives none
};

struct UpdatePlan {
  std::string commit;                   // 40 hexadecimal digits, as GitHub gave them
  std::vector<PlanEntry> downloads;     // missing or different, by install path
  std::vector<std::string> removals;    // in the order found
  std::vector<std::string> tree_files;  // every planned install path, in byte order
};

// Two requests: the branch's commit, then its recursive tree.
// `time_limit_seconds` bounds each request as a whole (see curl_command).
Result<UpdatePlan> plan_update(const std::filesystem::path& root, const PortManifest& manifest,
                               const UpdateSource& source, std::optional<unsigned> time_limit_seconds = std::nullopt);

// Whether the checkout's copy of the entry is missing or differs.
bool entry_needs_download(const std::filesystem::path& root, const PlanEntry& entry);

}  // namespace installer
