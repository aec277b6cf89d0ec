/*
 * Resolves a bare program name to a full path in two passes: first the system folders, then the
 * folders of PATH that pass the filters. The first existing file wins, so folder order decides
 * between several copies. With no match, or no PATH at all, the answer is nullopt.
 */
#include "toolchain/program_search.h"

#include "platform/platform.h"
#include "util/files.h"
#include "util/path_rules.h"

namespace installer {

namespace fs = std::filesystem;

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
  for (const std::string_view text : path_list_folders(*path, platform::path_list_separator(kNativePathStyle))) {
    if (!is_absolute_text(text, kNativePathStyle)) continue;
    const fs::path folder = full_path(text_path(text));
    // When the current directory cannot be read, current stays empty and equals no folder, so only
    // the checkout test filters here.
    if (folder == current || relative_path(root, folder)) continue;
    if (const fs::path candidate = folder / text_path(file_name); is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace installer
