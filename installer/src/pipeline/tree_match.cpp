/*
 * Checks a tree against the patch set's final hashes without changing it, stopping at the first
 * entry that differs. A mismatch gives false; a refused path or a failed hash gives an error.
 */
#include "hash/hash.h"
#include "pipeline/patch_set.h"
#include "platform/platform.h"
#include "util/files.h"

namespace installer {

Result<bool> tree_matches_patch_set(const std::filesystem::path& root, const PatchSet& set) {
  if (set.entries.empty()) return false;
  for (const PatchEntry& entry : set.entries) {
    auto target = join_checked(root, entry.path);
    if (!target) return std::unexpected(std::move(target.error()));
    const auto type = platform::file_type(*target);
    if (!entry.final) {
      // Anything at this path counts as a mismatch, even a folder.
      if (type) return false;
      continue;
    }
    if (!type || *type == platform::FileType::directory) return false;
    const auto hash = sha256_file(*target);
    if (!hash) return std::unexpected(hash.error().text);
    if (*hash != *entry.final) return false;
  }
  return true;
}

}  // namespace installer
