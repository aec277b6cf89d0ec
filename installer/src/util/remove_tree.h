#pragma once

#include <filesystem>

#include "util/error_context.h"

namespace installer {

// Removes what the path names: a file, a link or junction (as a link,
// never what it leads to), or a folder with everything below it, where
// every link met on the way is removed as a link and never entered. It
// removes as much as it can and reports the first failure. A path that
// names nothing is fine.
SysResult<> remove_tree(const std::filesystem::path& path);

}  // namespace installer
