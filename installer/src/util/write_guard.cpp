/*
 * Refuses a target inside a tree when a walk from the root down to it meets a link. target_below
 * forms the target from relative text first, while check_write_target derives the relative part
 * from a finished path; both then use the same walk. The root itself is not examined.
 */
#include "util/write_guard.h"

#include "platform/platform.h"
#include "util/files.h"
#include "util/path_rules.h"
#include "util/patterns.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

// When the current folder cannot be read, the path comes back still relative.
fs::path absolute_from_cwd(const fs::path& path) {
  if (is_absolute_text(path_text(path), kNativePathStyle)) return path;
  if (auto cwd = platform::current_directory()) return *cwd / path;
  return path;
}

// Every component of `rel` below the root, up to the first that does not
// exist, must be a plain file or folder.
Result<> refuse_links(const fs::path& root, std::string_view rel, const fs::path& target) {
  fs::path at = root;
  for (const std::string_view piece : split_components(rel)) {
    at = join_rel(at, piece);
    const auto kind = platform::entry_kind(at);
    // Nothing can exist below a missing entry, so the rest needs no look.
    if (!kind) return {};
    if (*kind == platform::EntryKind::link) {
      return std::unexpected("refusing to change " + path_text(target) + ": " + path_text(at) +
                             " is a link or junction");
    }
  }
  return {};
}

}  // namespace

Result<fs::path> target_below(const fs::path& root, std::string_view rel) {
  auto target = join_checked(root, rel);
  if (!target) return target;
  if (auto checked = refuse_links(root, rel, *target); !checked) return std::unexpected(std::move(checked.error()));
  return target;
}

Result<> check_write_target(const fs::path& root, const fs::path& path) {
  // Both paths are made absolute first, so that a relative one can be compared with an absolute
  // one.
  const auto rel = relative_path(absolute_from_cwd(root), absolute_from_cwd(path));
  if (!rel) return {};
  return refuse_links(root, *rel, path);
}

}  // namespace installer
