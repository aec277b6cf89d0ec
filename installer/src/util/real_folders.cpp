/*
 * Builds a folder chain below a root one component at a time, looking at each level with
 * link_status before going deeper. Both public functions share one refusal message, and a failed
 * status lookup counts as a missing entry rather than an error. The root itself is neither checked
 * nor created.
 */
#include "util/real_folders.h"

#include "platform/platform.h"
#include "util/files.h"

namespace installer {

namespace {

std::string link_refusal(const std::filesystem::path& path) {
  return path_text(path) + " is a link or junction; refusing to write through it";
}

}  // namespace

Result<> make_real_folders(const std::filesystem::path& root, std::string_view rel) {
  std::filesystem::path folder = root;
  size_t start = 0;
  while (start < rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    // Empty pieces are skipped, so "a//b/" makes a and then a/b.
    if (slash > start) {
      folder = join_rel(folder, rel.substr(start, slash - start));
      const auto status = platform::link_status(folder);
      if (status && status->kind == platform::EntryKind::link) return std::unexpected(link_refusal(folder));
      if (!status || status->kind != platform::EntryKind::directory) {
        if (auto made = creating_dir_error.wrap(platform::create_directory(folder), folder); !made) return made;
      }
    }
    start = slash + 1;
  }
  return {};
}

Result<> refuse_link(const std::filesystem::path& path) {
  const auto status = platform::link_status(path);
  if (status && status->kind == platform::EntryKind::link) return std::unexpected(link_refusal(path));
  return {};
}

}  // namespace installer
