#include "util/remove_tree.h"

#include <vector>

#include "platform/platform.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

// A folder link goes as a folder without being entered; a file link as a
// file.
SysResult<> remove_link_itself(const fs::path& path) {
  if (platform::remove_directory(path)) return {};
  return platform::remove_file(path);
}

SysResult<> remove_entry(const fs::path& path, platform::EntryKind kind) {
  return kind == platform::EntryKind::link ? remove_link_itself(path) : platform::remove_file(path);
}

// The folder's entries, read whole before anything in it changes.
SysResult<std::vector<platform::DirEntry>> list_folder(const fs::path& folder) {
  auto reader = platform::open_directory(folder);
  if (!reader) return std::unexpected(std::move(reader.error()));
  std::vector<platform::DirEntry> entries;
  while (true) {
    auto entry = reader->next();
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (!*entry) return entries;
    entries.push_back(std::move(**entry));
  }
}

}  // namespace

SysResult<> remove_tree(const fs::path& path) {
  const auto status = platform::link_status(path);
  if (!status) return {};
  if (status->kind != platform::EntryKind::directory) return remove_entry(path, status->kind);

  SysResult<> outcome;
  const auto keep_first = [&outcome](SysResult<> result) {
    if (!result && outcome) outcome = std::move(result);
  };
  // Depth first without recursion: a folder is removed once everything in
  // it has gone.
  struct Pending {
    fs::path folder;
    bool emptied = false;
  };
  std::vector<Pending> stack = {{path}};
  while (!stack.empty()) {
    if (stack.back().emptied) {
      keep_first(platform::remove_directory(stack.back().folder));
      stack.pop_back();
      continue;
    }
    stack.back().emptied = true;
    const fs::path folder = stack.back().folder;
    auto entries = list_folder(folder);
    if (!entries) {
      keep_first(std::unexpected(std::move(entries.error())));
      continue;
    }
    for (const platform::DirEntry& entry : *entries) {
      const fs::path child = folder / entry.name;
      if (entry.kind == platform::EntryKind::directory) {
        stack.push_back({child});
      } else {
        keep_first(remove_entry(child, entry.kind));
      }
    }
  }
  return outcome;
}

}  // namespace installer
