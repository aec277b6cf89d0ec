#include "update/apply_update.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "diff/diff.h"
#include "platform/platform.h"
#include "update/blob_id.h"
#include "update/curl.h"
#include "update/update_folder.h"
#include "update/update_paths.h"
#include "update/update_state.h"
#include "update/zipball.h"
#include "util/files.h"
#include "util/remove_tree.h"
#include "util/text.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

bool exists_unfollowed(const fs::path& path) { return platform::entry_kind(path).has_value(); }

// Entries named "*.old" beside an existing "*.exe" of the same name: the
// programs an earlier update replaced while they ran. A file of the
// published tree that happens to be named so stays.
void clear_old_files(const fs::path& root, std::string_view folder_rel, const UpdatePlan& plan) {
  const fs::path folder = join_rel(root, folder_rel);
  auto reader = platform::open_directory(folder);
  if (!reader) return;
  std::vector<fs::path> old_files;
  while (true) {
    auto entry = reader->next();
    if (!entry || !*entry) break;
    const std::string name = path_text((*entry)->name);
    const std::string rel = folder_rel.empty() ? name : std::string(folder_rel) + "/" + name;
    if (name.size() > 4 && name.ends_with(".old") &&
        !std::binary_search(plan.tree_files.begin(), plan.tree_files.end(), rel)) {
      old_files.push_back(folder / (*entry)->name);
    }
  }
  for (const fs::path& old_file : old_files) {
    fs::path program = old_file;
    program.replace_extension("exe");
    if (platform::file_type(program) == platform::FileType::regular) (void)platform::remove_file(old_file);
  }
}

bool is_script(std::string_view install_path) {
  const std::string lower = ascii_lower(install_path);
  return lower.size() >= 4 && (lower.ends_with(".cmd") || lower.ends_with(".bat") || lower.ends_with(".ps1"));
}

Result<std::vector<fs::path>> fetch_one_by_one(const fs::path& folder, const UpdateSource& source,
                                               const UpdatePlan& plan, const UpdateProgress& progress) {
  std::vector<fs::path> files;
  const size_t n = plan.downloads.size();
  for (size_t i = 0; i < n; ++i) {
    const PlanEntry& entry = plan.downloads[i];
    progress("[" + std::to_string(i + 1) + "/" + std::to_string(n) + "] " + entry.install_path);
    const fs::path file = join_rel(join_rel(folder, "f"), std::to_string(i));
    const std::string url =
        update_raw_base() + "/" + source.repo + "/" + plan.commit + "/" + url_encode_path(entry.repo_path);
    if (auto fetched = curl_download(source, url, file); !fetched) return std::unexpected(fetched.error());
    if (auto verified = verify_downloaded_blob(file, entry); !verified) return std::unexpected(verified.error());
    files.push_back(file);
  }
  return files;
}

Result<std::vector<fs::path>> fetch_as_zip(const fs::path& folder, const UpdateSource& source,
                                           const UpdatePlan& plan, const UpdateProgress& progress) {
  progress("Downloading the whole update as one zip (" + std::to_string(plan.downloads.size()) + " files changed)");
  const fs::path zip = join_rel(folder, "update.zip");
  const std::string url = update_api_base() + "/repos/" + source.repo + "/zipball/" + plan.commit;
  if (auto fetched = curl_download(source, url, zip); !fetched) return std::unexpected(fetched.error());
  const fs::path unpacked = join_rel(folder, "x");
  if (auto made = platform::create_directory(unpacked); !made) return std::unexpected(made.error().text);
  progress("Unpacking");
  if (auto done = unpack_zip(zip, unpacked); !done) return std::unexpected(done.error());
  auto top = zipball_root_folder(unpacked);
  if (!top) return std::unexpected(std::move(top.error()));

  std::vector<fs::path> files;
  for (const PlanEntry& entry : plan.downloads) {
    // Read only plain files inside the unpacked folder, never through a
    // link that the zip may carry.
    auto file = checkout_target(*top, entry.repo_path);
    if (!file || platform::entry_kind(*file) != platform::EntryKind::file) {
      return std::unexpected(entry.install_path + " was not downloaded");
    }
    if (auto verified = verify_downloaded_blob(*file, entry); !verified) return std::unexpected(verified.error());
    files.push_back(std::move(*file));
  }
  // tar gives each file the time the zip records (the commit's), which may
  // be older than the last build's outputs, so that the rebuild would take
  // a changed source for current. The files take the time of the download
  // instead, as files fetched one by one do. A file whose time cannot be
  // set (one the zip made read-only, on POSIX) keeps the zip's.
  if (const auto downloaded = platform::last_write_time(zip)) {
    for (const fs::path& file : files) (void)platform::set_last_write_time(file, *downloaded);
  }
  return files;
}

// Where a file being replaced waits until its successor is in place: a
// name in the update folder, so that nothing beside the file is touched.
Result<fs::path> spare_path(const fs::path& folder, size_t index) {
  const fs::path spare = join_rel(join_rel(folder, "aside"), std::to_string(index));
  if (auto made = creating_dir_error.wrap(create_dir_all(spare.parent_path()), spare.parent_path()); !made) {
    return std::unexpected(made.error());
  }
  return spare;
}

// A replaced file that cannot be deleted (a running program) waits beside
// its successor under the same name with the extension "old", until a later
// update clears it. When a file of the published tree has that name, it
// stays in the update folder instead.
void keep_beside(const fs::path& spare, const fs::path& target, const std::string& install_path,
                 const UpdatePlan& plan) {
  fs::path aside = target;
  aside.replace_extension("old");
  std::string aside_rel = install_path;
  if (const size_t slash = aside_rel.rfind('/') + 1, dot = aside_rel.rfind('.');
      dot != std::string::npos && dot > slash) {
    aside_rel.resize(dot);
  }
  aside_rel += ".old";
  if (std::binary_search(plan.tree_files.begin(), plan.tree_files.end(), aside_rel)) return;
  (void)platform::remove_file(aside);
  (void)platform::rename_replace(spare, aside);
}

// Puts the moved-aside file back after a failed replacement.
void restore(const fs::path& target, const std::optional<fs::path>& aside) {
  if (!aside) {
    (void)platform::remove_file(target);
    return;
  }
  if (exists_unfollowed(target)) (void)platform::remove_file(target);
  (void)platform::rename_replace(*aside, target);
}

Result<> write_new_content(const fs::path& target, const PlanEntry& entry, const fs::path& new_file) {
  if (is_script(entry.install_path)) {
    auto content = platform::read_file(new_file);
    if (!content) return std::unexpected(content.error().text);
    return writing_error.wrap(platform::write_file(target, convert_line_ends(*content, LineEnds::crlf)), target);
  }
  if (platform::rename_replace(new_file, target)) return {};
  return writing_update_error.wrap(platform::copy_file(new_file, target), target);
}

Result<> put_in_place(const fs::path& target, const PlanEntry& entry, const fs::path& new_file,
                      const UpdatePlan& plan, const fs::path& folder, size_t index) {
  const fs::path parent = target.parent_path();
  if (auto made = creating_dir_error.wrap(create_dir_all(parent), parent); !made) return made;
  std::optional<fs::path> aside;
  if (exists_unfollowed(target)) {
    auto where = spare_path(folder, index);
    if (!where) return std::unexpected(where.error());
    if (auto moved = replacing_in_use_error.wrap(platform::rename_replace(target, *where), target); !moved) {
      return moved;
    }
    aside = std::move(*where);
  }
  if (auto written = write_new_content(target, entry, new_file); !written) {
    restore(target, aside);
    return written;
  }
  if (aside && !platform::remove_file(*aside)) keep_beside(*aside, target, entry.install_path, plan);
  return {};
}

}  // namespace

Result<> verify_downloaded_blob(const fs::path& file, const PlanEntry& entry) {
  const auto id = file_blob_id(file);
  if (!id) return std::unexpected(entry.install_path + " was not downloaded");
  if (*id != entry.blob_id) {
    return std::unexpected(entry.install_path + " arrived damaged or changed on GitHub during the update; run the "
                                                "update again");
  }
  return {};
}

Result<> apply_update(const fs::path& root, const UpdateSource& source, const UpdatePlan& plan,
                      const UpdateProgress& progress) {
  const fs::path folder = update_folder(root);
  (void)remove_tree(folder);
  clear_old_files(root, "", plan);
  clear_old_files(root, "installer", plan);
  if (auto made = creating_parent_error.wrap(create_dir_all(folder), folder); !made) return made;

  // Every target is checked before anything is fetched or replaced.
  std::vector<fs::path> targets;
  for (const PlanEntry& entry : plan.downloads) {
    auto target = checkout_target(root, entry.install_path);
    if (!target) return std::unexpected(std::move(target.error()));
    targets.push_back(std::move(*target));
  }

  auto fetched = plan.downloads.size() <= kRawDownloadLimit ? fetch_one_by_one(folder, source, plan, progress)
                                                            : fetch_as_zip(folder, source, plan, progress);
  if (!fetched) return std::unexpected(std::move(fetched.error()));

  for (size_t i = 0; i < plan.downloads.size(); ++i) {
    auto placed = put_in_place(targets[i], plan.downloads[i], (*fetched)[i], plan, folder, i);
    if (!placed) return placed;
  }

  for (const std::string& path : plan.removals) {
    auto target = checkout_target(root, path);
    auto removed = target ? platform::remove_file(*target)
                          : SysResult<>(std::unexpected(SysError{target.error()}));
    if (removed) {
      progress("removed " + path);
    } else {
      progress("could not remove " + path + ": " + removed.error().text);
    }
  }

  if (auto recorded = write_update_state(root, plan.commit, plan.tree_files); !recorded) return recorded;
  (void)remove_tree(folder);
  return {};
}

std::string summarize_update(const UpdatePlan& plan) {
  std::map<std::string, size_t> by_folder;
  for (const PlanEntry& entry : plan.downloads) {
    ++by_folder[entry.install_path.substr(0, entry.install_path.find('/'))];
  }
  std::vector<std::string> pieces;
  for (const auto& [folder, count] : by_folder) pieces.push_back(folder + " " + std::to_string(count));
  if (!plan.removals.empty()) pieces.push_back(std::to_string(plan.removals.size()) + " removed");
  std::string out;
  for (const std::string& piece : pieces) out += (out.empty() ? "" : ", ") + piece;
  return out;
}

}  // namespace installer
