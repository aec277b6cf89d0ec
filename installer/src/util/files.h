#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/error_context.h"
#include "util/path_rules.h"

// The file utilities the whole installer shares.
namespace installer {

namespace fs = std::filesystem;

// The folder with each non-empty "/"-separated piece of `rel` appended as
// one more component. For paths the installer makes itself.
fs::path join_rel(const fs::path& folder, std::string_view rel);

// The one join for relative paths from outside input (the manifest, the
// patch set, a repository): refuses every path that could leave the folder
// or name something else on Windows (see unsafe_relative_path_reason).
Result<fs::path> join_checked(const fs::path& folder, std::string_view rel);

// Creates the folder with all missing ancestors; an existing folder is fine.
SysResult<> create_dir_all(const fs::path& folder);

// Reads a whole file that must be UTF-8 text.
SysResult<std::string> read_text_file(const fs::path& path);

// Writes through "<name>.installer-tmp" beside the target and a rename, so
// that a reader sees the old file, no file or the whole new one.
Result<> write_file_atomic(const fs::path& target, std::string_view bytes);

// Copies content and attributes, creating the destination's folder.
Result<> copy_file(const fs::path& source, const fs::path& destination);

// Whether the path names something other than a folder (links followed).
bool is_file(const fs::path& path);

// The absolute path, links resolved when it exists, without a verbatim
// prefix.
fs::path full_path(const fs::path& path);

// The path below the folder as "/"-separated text; nothing when it does
// not lie below it.
std::optional<std::string> relative_path(const fs::path& folder, const fs::path& path);

// The first file named `name` (with ".exe", ".cmd" or ".bat" appended when
// it has no extension) in the ";"-separated folders of the search text, or
// of PATH when none is given. POSIX separates with ":" and tries the bare
// name (the mapping in platform.h).
std::optional<fs::path> find_on_path(std::string_view name,
                                     std::optional<std::string_view> search = std::nullopt);

// The same search by the rules of the given style.
std::optional<fs::path> find_on_path(std::string_view name, std::string_view search, PathStyle style);

}  // namespace installer
