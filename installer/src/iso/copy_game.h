#pragma once

#include <filesystem>

#include "main/options.h"
#include "pipeline/game_folder.h"
#include "util/error_context.h"

namespace installer {

// Copies the disc image once into the checkout's game folder ([game]
// link_name, else "extracted") and finds the game there. A marker file
// remembers the image (its path as given and its size), so that the next
// run with the same image copies nothing.
Result<LocatedGame> copy_game_from_disc(const InstallerContext& context, const std::filesystem::path& image_path);

}  // namespace installer
