#pragma once

#include <filesystem>
#include <string>

#include "util/error_context.h"

// The whole update as one zip of the commit, unpacked by the system's tar
// into the update folder.
namespace installer {

std::string tar_start_error(const SysError& error);

// Runs tar -xf zip -C folder. tar keeps every entry inside the folder: it
// refuses absolute names and ".." (the unpacked zip is read only from the
// folder, through the checked join).
Result<> unpack_zip(const std::filesystem::path& zip, const std::filesystem::path& folder);

// The one folder (not a link to one) inside the folder.
Result<std::filesystem::path> zipball_root_folder(const std::filesystem::path& folder);

}  // namespace installer
