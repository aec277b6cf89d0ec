#pragma once

#include <filesystem>

#include "util/error_context.h"

namespace installer {

// The extract-iso command: checks that the image is an Xbox 360 game disc
// (a default.xex with a readable header in its root), prints what it is and
// copies its files, the system update left out, into the output folder.
Result<> extract_iso_command(const std::filesystem::path& image_path, const std::filesystem::path& out);

}  // namespace installer
