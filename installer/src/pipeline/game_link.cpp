/*
 * Keeps a folder link at a fixed place in a tree pointing at the player's game. The place is
 * resolved and compared with the target first, then a stale link is removed, parent folders are
 * made, and the new link is created and checked. Paths are compared after full_path, so it is
 * where the link leads that counts.
 */
#include "pipeline/game_link.h"

#include "platform/platform.h"
#include "util/console.h"
#include "util/files.h"
#include "util/real_folders.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

bool is_link(const fs::path& path) {
  const auto status = platform::link_status(path);
  return status && status->kind == platform::EntryKind::link;
}

}  // namespace

// An empty relative path means that there is no step from one to the other.
bool same_path(const fs::path& a, const fs::path& b) { return relative_path(a, b) == ""; }

Result<> remove_link(const fs::path& path) {
  // A junction is removed as a directory, without touching its target; what cannot be removed that
  // way is tried as a file, and the error text comes from that second attempt.
  if (platform::remove_directory(path)) return {};
  const auto removed = platform::remove_file(path);
  if (!removed) return std::unexpected("removing link " + path_text(path) + ": " + removed.error().text);
  return {};
}

Result<> link_game_folder(const fs::path& root, std::string_view link_name, const fs::path& game_folder) {
  auto joined = join_checked(root, link_name);
  if (!joined) return std::unexpected(std::move(joined.error()));
  const fs::path& link = *joined;
  const fs::path target = full_path(game_folder);
  if (platform::link_status(link)) {
    // This comes before the link test, so a real folder at this place is accepted when it is the
    // game folder itself.
    if (same_path(full_path(link), target)) return {};
    if (!is_link(link)) {
      return std::unexpected(path_text(link) + " already exists and is not your game folder (" + path_text(target) +
                             ").\n    Move it away or point --game at it.");
    }
    if (auto removed = remove_link(link); !removed) return removed;
  }
  // For a link name "a/b/c" the folders "a/b" are made below the root; a name without a slash
  // needs none.
  const size_t slash = link_name.rfind('/');
  if (slash != std::string_view::npos) {
    if (auto parents = make_real_folders(root, link_name.substr(0, slash)); !parents) return parents;
  }
  print("    Linking " + path_text(link) + " -> " + path_text(target) + "\n");
  if (auto made = platform::make_folder_link(link, target); !made) {
    return std::unexpected("creating the game folder junction: " + made.error().text);
  }
  // The link is read back after creation, and one that leads elsewhere is taken away again so that
  // later steps cannot work on the wrong folder.
  if (!is_link(link) || !same_path(full_path(link), target)) {
    (void)remove_link(link);
    return std::unexpected("creating the game folder junction: " + path_text(link) + " does not lead to " +
                           path_text(target) + " after it was made");
  }
  return {};
}

}  // namespace installer
