#pragma once

#include <filesystem>
#include <string_view>

#include "util/error_context.h"

namespace installer {

// Makes root/rel a folder (rel "/"-separated, already checked), creating
// each missing folder on the way. A link or junction on the way refuses,
// so that nothing written below root lands somewhere else.
Result<> make_real_folders(const std::filesystem::path& root, std::string_view rel);

// Refuses a link or junction in the path's own place; a missing path or a
// real file or folder is fine.
Result<> refuse_link(const std::filesystem::path& path);

}  // namespace installer
