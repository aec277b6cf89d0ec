/*
 * Records hash and write time of generated files before they are regenerated, and afterwards hands
 * the old time back to those with equal contents. The snapshot has to be taken before the files
 * are rewritten, and the restore has to follow the last write to them.
 */
#include "pipeline/generated_snapshot.h"

#include "hash/hash.h"
#include "platform/platform.h"
#include "util/files.h"

namespace installer {

namespace fs = std::filesystem;

Result<std::vector<FileSnapshot>> snapshot_generated_files(const fs::path& root,
                                                           const std::vector<PatchEntry>& entries) {
  std::vector<FileSnapshot> snapshots;
  for (const PatchEntry& entry : entries) {
    fs::path path = join_rel(root, entry.path);
    const auto status = platform::link_status(path);
    if (!status || status->kind != platform::EntryKind::file) continue;
    const auto time = platform::last_write_time(path);
    // A file without a readable time has nothing to restore, so it is left out rather than failing
    // the snapshot.
    if (!time) continue;
    auto hash = sha256_file(path);
    if (!hash) return std::unexpected(std::move(hash.error().text));
    snapshots.push_back({std::move(path), std::move(*hash), *time});
  }
  return snapshots;
}

size_t restore_unchanged_times(const std::vector<FileSnapshot>& snapshots) {
  size_t restored = 0;
  for (const FileSnapshot& snapshot : snapshots) {
    const auto hash = sha256_file(snapshot.path);
    // A changed file keeps its new time, which is what makes the build compile it again.
    if (!hash || *hash != snapshot.sha256) continue;
    if (platform::set_last_write_time(snapshot.path, snapshot.last_write_time)) ++restored;
  }
  return restored;
}

}  // namespace installer
