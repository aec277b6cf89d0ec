#include "toolchain/program_search.h"

#include <vector>

#include "platform/platform.h"
#include "util/files.h"
#include "util/path_rules.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

// The folders of the PATH value, without their surrounding double quotes.
std::vector<std::string> path_folders(std::string_view value) {
  std::vector<std::string> out;
  const char separator = platform::path_list_separator(kNativePathStyle);
  while (true) {
    const size_t end = value.find(separator);
    std::string_view folder = value.substr(0, end);
    while (folder.starts_with('"')) folder.remove_prefix(1);
    while (folder.ends_with('"')) folder.remove_suffix(1);
    if (!folder.empty()) out.emplace_back(folder);
    if (end == std::string_view::npos) return out;
    value.remove_prefix(end + 1);
  }
}

bool is_file(const fs::path& path) {
  const auto type = platform::file_type(path);
  return type && *type != platform::FileType::directory;
}

}  // namespace

std::optional<fs::path> find_program_outside(std::string_view name, const fs::path& checkout) {
  const std::string file_name = platform::windows_relative(std::string(name) + ".exe", kNativePathStyle);
  for (const fs::path& folder : platform::system_program_folders()) {
    if (const fs::path candidate = folder / text_path(file_name); is_file(candidate)) return candidate;
  }
  const auto path = platform::env_var("PATH");
  if (!path) return std::nullopt;
  const fs::path root = full_path(checkout);
  const auto cwd = platform::current_directory();
  const std::optional<fs::path> current = cwd ? std::optional(full_path(*cwd)) : std::nullopt;
  for (const std::string& text : path_folders(*path)) {
    if (!is_absolute_text(text, kNativePathStyle)) continue;
    const fs::path folder = full_path(text_path(text));
    if (folder == current || relative_path(root, folder)) continue;
    if (const fs::path candidate = folder / text_path(file_name); is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace installer
