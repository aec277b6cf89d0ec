#include "update/update_folder.h"

#include <vector>

#include "platform/platform.h"
#include "util/files.h"

namespace installer {

std::filesystem::path update_folder(const std::filesystem::path& root) { return join_rel(root, ".installer/update"); }

void remove_tree(const std::filesystem::path& folder) {
  // Depth first without recursion: a folder is removed after its entries.
  struct Pending {
    std::filesystem::path path;
    bool listed = false;
  };
  const auto kind = platform::entry_kind(folder);
  if (kind == platform::EntryKind::link) {
    // A link in the folder's place goes, not what it points to.
    if (!platform::remove_file(folder)) (void)platform::remove_directory(folder);
    return;
  }
  if (kind != platform::EntryKind::directory) return;
  std::vector<Pending> stack = {{folder}};
  while (!stack.empty()) {
    if (stack.back().listed) {
      (void)platform::remove_directory(stack.back().path);
      stack.pop_back();
      continue;
    }
    stack.back().listed = true;
    const std::filesystem::path current = stack.back().path;
    auto reader = platform::open_directory(current);
    if (!reader) continue;
    while (true) {
      auto entry = reader->next();
      if (!entry || !*entry) break;
      const std::filesystem::path path = current / (*entry)->name;
      switch ((*entry)->kind) {
        case platform::EntryKind::directory:
          stack.push_back({path});
          break;
        case platform::EntryKind::link:
          if (!platform::remove_file(path)) (void)platform::remove_directory(path);
          break;
        case platform::EntryKind::file:
          (void)platform::remove_file(path);
          break;
      }
    }
  }
}

}  // namespace installer
