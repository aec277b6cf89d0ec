/*
 * Joins, creates, reads, writes and looks up paths for the installer, with platform calls doing
 * the work on disk and the path_rules functions deciding on text. Both writing functions first
 * make the destination's folder through create_dir_all, then put the failed step and its path in
 * front of the system error. The checked join validates the text and then shares the plain join.
 * The PATH search settles on a search text first and leaves the lookup itself to the overload that
 * takes a style.
 */
#include <span>
#include <vector>

#include "util/path_rules.h"
#include "platform/platform.h"
#include "util/files.h"

namespace installer {

namespace {

// Appends one component as text, whatever it holds (unlike operator/,
// which lets an absolute piece replace the path).
fs::path append_component(const fs::path& path, std::string_view piece) {
  // An empty path has no last character to look at, and a separator added to it would turn a
  // relative piece into a rooted one.
  if (path.empty()) return text_path(piece);
  auto native = path.native();
  const auto last = native.back();
  if (last != fs::path::value_type('/') && last != fs::path::preferred_separator) {
    native += fs::path::preferred_separator;
  }
  return fs::path(native + text_path(piece).native());
}

}  // namespace

fs::path join_rel(const fs::path& folder, std::string_view rel) {
  fs::path out = folder;
  size_t start = 0;
  // Empty pieces are dropped, so "a//b/" appends "a" and "b". After the last piece start becomes
  // rel.size() + 1, which ends the loop.
  while (start <= rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    if (slash > start) out = append_component(out, rel.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

Result<fs::path> join_checked(const fs::path& folder, std::string_view rel) {
  if (const auto reason = unsafe_relative_path_reason(rel)) {
    return std::unexpected("refusing the relative path '" + std::string(rel) + "': " + *reason);
  }
  return join_rel(folder, rel);
}

SysResult<> create_dir_all(const fs::path& folder) {
  std::vector<fs::path> missing;
  // Climbs until an ancestor is a folder, collecting the missing ones deepest first. A root is its
  // own parent, so without the comparison below a missing drive would loop forever.
  for (fs::path p = folder; !p.empty() && platform::file_type(p) != platform::FileType::directory;) {
    missing.push_back(p);
    fs::path parent = p.parent_path();
    if (parent == p) break;
    p = std::move(parent);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    auto created = platform::create_directory(*it);
    // A failed creation counts only when there is still no folder, since another process may have
    // made it in the meantime.
    if (!created && platform::file_type(*it) != platform::FileType::directory) return created;
  }
  return {};
}

SysResult<std::string> read_text_file(const fs::path& path) {
  auto bytes = platform::read_file(path);
  if (bytes && !is_valid_utf8(*bytes)) {
    return std::unexpected(SysError{"stream did not contain valid UTF-8"});
  }
  return bytes;
}

Result<> write_file_atomic(const fs::path& target, std::string_view bytes) {
  const fs::path parent = target.parent_path();
  if (!parent.empty()) {
    if (auto made = creating_dir_error.wrap(create_dir_all(parent), parent); !made) return made;
  }
  // The temporary file lies in the target's folder, so that the rename stays within one volume.
  fs::path temporary = target;
  temporary.replace_extension("installer-tmp");
  // The new content is written in full before the target is touched: a failure here leaves the old
  // file as it was.
  if (auto written = writing_error.wrap(platform::write_file(temporary, bytes), temporary); !written) {
    return written;
  }
  if (platform::file_type(target)) {
    if (auto removed = replacing_error.wrap(platform::remove_file(target), target); !removed) return removed;
  }
  return renaming_error.wrap(platform::rename_replace(temporary, target), temporary, target);
}

Result<> copy_file(const fs::path& source, const fs::path& destination) {
  const fs::path parent = destination.parent_path();
  if (!parent.empty()) {
    if (auto made = creating_dir_error.wrap(create_dir_all(parent), parent); !made) return made;
  }
  return copying_error.wrap(platform::copy_file(source, destination), source, destination);
}

bool is_file(const fs::path& path) {
  const auto type = platform::file_type(path);
  return type && *type != platform::FileType::directory;
}

fs::path full_path(const fs::path& path) {
  fs::path resolved = path;
  // When no canonical path can be had, a relative path is put below the current folder; if that is
  // unknown too, the path stays as given.
  if (auto canonical = platform::canonical_path(path)) {
    resolved = std::move(*canonical);
  } else if (!is_absolute_text(path_text(path), kNativePathStyle)) {
    if (auto cwd = platform::current_directory()) resolved = *cwd / path;
  }
  return text_path(strip_verbatim_prefix(path_text(resolved)));
}

std::optional<std::string> relative_path(const fs::path& folder, const fs::path& path) {
  return relative_path_text(path_text(folder), path_text(path), kNativePathStyle);
}

std::optional<fs::path> find_on_path(std::string_view name, std::optional<std::string_view> search) {
  if (search) return find_on_path(name, *search, kNativePathStyle);
  const auto from_env = platform::env_var("PATH");
  if (!from_env) return std::nullopt;
  return find_on_path(name, *from_env, kNativePathStyle);
}

std::optional<fs::path> find_on_path(std::string_view name, std::string_view search, PathStyle style) {
  // The extension is looked for after the last separator, so the dot in "my.dir/tool" does not
  // count. A dot at the very start, as in ".tool", does not make an extension either.
  const size_t base = name.find_last_of(style == PathStyle::windows ? "/\\" : "/");
  const std::string_view file_name = base == std::string_view::npos ? name : name.substr(base + 1);
  const size_t dot = file_name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot > 0;
  static constexpr std::string_view kBare[] = {""};
  const std::span<const std::string_view> suffixes =
      has_extension ? std::span<const std::string_view>(kBare) : platform::program_suffixes(style);
  // Folders form the outer loop: an earlier folder wins with any of its suffixes over a later
  // folder with the first suffix.
  for (const std::string_view folder : path_list_folders(search, platform::path_list_separator(style))) {
    for (const std::string_view suffix : suffixes) {
      fs::path candidate = text_path(folder) / text_path(std::string(name) + std::string(suffix));
      if (is_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace installer
