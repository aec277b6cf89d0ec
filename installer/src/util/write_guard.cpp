#include "util/write_guard.h"

#include "platform/platform.h"
#include "util/files.h"
#include "util/path_rules.h"
#include "util/patterns.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

fs::path absolute_from_cwd(const fs::path& path) {
  if (is_absolute_text(path_text(path), kNativePathStyle)) return path;
  if (auto cwd = platform::current_directory()) return *cwd / path;
  return path;
}

Result<> refuse_links(const fs::path& root, std::string_view rel, const fs::path& target) {
  if (const auto link = link_on_the_way(root, rel)) {
    return std::unexpected("refusing to change " + path_text(target) + ": " + path_text(*link) +
                           " is a link or junction");
  }
  return {};
}

}  // namespace

std::optional<fs::path> link_on_the_way(const fs::path& root, std::string_view rel, bool with_last) {
  const std::vector<std::string_view> pieces = split_components(rel);
  const size_t count = with_last || pieces.empty() ? pieces.size() : pieces.size() - 1;
  fs::path at = root;
  for (size_t i = 0; i < count; ++i) {
    at = join_rel(at, pieces[i]);
    const auto kind = platform::entry_kind(at);
    if (!kind) return std::nullopt;
    if (*kind == platform::EntryKind::link) return at;
  }
  return std::nullopt;
}

Result<fs::path> target_below(const fs::path& root, std::string_view rel) {
  auto target = join_checked(root, rel);
  if (!target) return target;
  if (auto checked = refuse_links(root, rel, *target); !checked) return std::unexpected(std::move(checked.error()));
  return target;
}

Result<> check_write_target(const fs::path& root, const fs::path& path) {
  const auto rel = relative_path(absolute_from_cwd(root), absolute_from_cwd(path));
  if (!rel) return {};
  return refuse_links(root, *rel, path);
}

}  // namespace installer
