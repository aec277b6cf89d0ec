#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/patch_set.h"
#include "util/error_context.h"

// The generated files as they were before an update's regeneration, so
// that the ones that came out the same keep their last-write time and the
// incremental build does not recompile them.
namespace installer {

struct FileSnapshot {
  std::filesystem::path path;
  std::string sha256;
  uint64_t last_write_time = 0;  // as the file system keeps it
};

// Every entry of the patch set that is a regular file below the root now
// (folders, links and missing files are passed over), with its hash and
// its last-write time. A file that cannot be read fails the snapshot.
Result<std::vector<FileSnapshot>> snapshot_generated_files(const std::filesystem::path& root,
                                                           const std::vector<PatchEntry>& entries);

// Gives each file whose contents still hash as recorded its old
// last-write time back; the value is how many got it. Never fails: a file
// that cannot be read or changed is only not counted.
size_t restore_unchanged_times(const std::vector<FileSnapshot>& snapshots);

}  // namespace installer
