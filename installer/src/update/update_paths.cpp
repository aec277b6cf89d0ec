/*
 * Decides whether an update may touch a path and where that path lies in the checkout. The skip
 * and component tests judge the path's text alone, while checkout_target also looks for links on
 * the way to the file. Fixed names are compared in lower case, because a Windows disk treats
 * "Installer" and "installer" as the same folder.
 */
#include "update/update_paths.h"

#include "util/files.h"
#include "util/path_rules.h"
#include "util/patterns.h"
#include "util/text.h"
#include "util/write_guard.h"

namespace installer {

namespace {

// Up to eight characters ending in "~" and digits, with an extension of
// at most three: the shape of the short names Windows makes for long ones.
bool is_short_name_shape(std::string_view component) {
  const size_t dot = component.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? component : component.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
  const size_t tilde = base.rfind('~');
  // "GITHUB~1" passes: its base has eight characters with the tilde at index 6 and a digit after
  // it. "~1" has nothing before the tilde and "notes~" nothing after it, so neither is a short
  // name.
  if (tilde == std::string_view::npos || tilde == 0 || tilde + 1 == base.size()) return false;
  for (const char c : base.substr(tilde + 1)) {
    if (c < '0' || c > '9') return false;
  }
  return base.size() <= 8 && extension.size() <= 3;
}

}  // namespace

bool update_skips_path(const PortManifest& manifest, std::string_view install_path) {
  const std::string lower = ascii_lower(install_path);
  // Without a slash, find gives npos and the whole path is the first component, so a plain file
  // named ".git" is skipped as well.
  const std::string_view first = std::string_view(lower).substr(0, lower.find('/'));
  if (first == ".git" || first == ".github" || first == ".installer") return true;
  if (manifest.game.link_name && first == ascii_lower(*manifest.game.link_name)) return true;
  if (lower == "installer/tovin2-installer" || lower == "installer/tovin2-installer.exe") return true;
  if (lower == ascii_lower(manifest.game.title) + ".exe") return true;
  if (lower.starts_with("installer/target/")) return true;
  return included_by_patterns(manifest.generated.include, manifest.generated.exclude, install_path);
}

bool has_unsafe_component(std::string_view path) {
  if (unsafe_relative_path_reason(path)) return true;
  // Folders are tested like the file name, since an alias anywhere in the path leads elsewhere:
  // "GITHUB~1/a.yml" is refused for its first component.
  for (const std::string_view component : split_components(path)) {
    if (component.ends_with('.') || component.ends_with(' ')) return true;
    if (is_short_name_shape(component)) return true;
  }
  return false;
}

Result<std::filesystem::path> checkout_target(const std::filesystem::path& root, std::string_view install_path) {
  auto target = join_checked(root, install_path);
  if (!target) return target;
  if (const auto link = link_on_the_way(root, install_path, false)) {
    return std::unexpected("not updating " + std::string(install_path) + ": " + path_text(*link) +
                           " is a link or junction");
  }
  return target;
}

}  // namespace installer
