/*
 * Finds the extracted disc by trying a short list of folders, nearest first. The start is made
 * absolute, candidates() lists it and its ancestors, and the first one holding a regular
 * default.xex decides the result. From there on a missing data folder or an unreadable header is
 * an error, not a reason to search on.
 */
#include "pipeline/game_folder.h"

#include <vector>

#include "platform/platform.h"
#include "util/files.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

// Counts the start folder too, so three ancestors are reached and at most eight paths are tried.
constexpr int kFoldersSearched = 4;

// The folder above, also for a folder written with a separator at its end.
fs::path parent_folder(const fs::path& folder) {
  // "/a/b/" has no file name and its parent_path is just "/a/b", so a second step is needed to
  // reach "/a". A bare root has no relative part and stays as it is.
  if (folder.has_filename() || !folder.has_relative_path()) return folder.parent_path();
  return folder.parent_path().parent_path();
}

// The folder and its "extracted" subfolder, for the start and its
// ancestors.
std::vector<fs::path> candidates(const fs::path& start) {
  std::vector<fs::path> out;
  fs::path folder = start;
  for (int i = 0; i < kFoldersSearched; ++i) {
    out.push_back(folder);
    out.push_back(join_rel(folder, "extracted"));
    fs::path parent = parent_folder(folder);
    // The parent of a root is the root itself, so without this stop the same folder would be
    // listed again.
    if (parent.empty() || parent == folder) break;
    folder = std::move(parent);
  }
  return out;
}

}  // namespace

Result<LocatedGame> find_game_folder(const fs::path& start) {
  const fs::path absolute = full_path(start);
  for (const fs::path& candidate : candidates(absolute)) {
    const fs::path xex = join_rel(candidate, "default.xex");
    if (platform::file_type(xex) != platform::FileType::regular) continue;
    // A lone default.xex ends the search here, so the player hears about the incomplete copy
    // instead of getting a different game from a folder above.
    if (platform::file_type(join_rel(candidate, "data")) != platform::FileType::directory) {
      return std::unexpected(path_text(candidate) +
                             " has default.xex but no data folder; copy the whole disc, not just the executable");
    }
    auto info = read_xex_header(xex);
    if (!info) return std::unexpected(std::move(info.error()));
    return LocatedGame{candidate, xex, std::move(*info)};
  }
  return std::unexpected("could not find default.xex in or above " + path_text(absolute) +
                         ".\n    Point the installer at the folder with your extracted disc (the one that contains "
                         "default.xex and data), or use the disc image (.iso) itself.");
}

}  // namespace installer
