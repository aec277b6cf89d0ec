#pragma once

#include <filesystem>

#include "main/options.h"
#include "pipeline/game_folder.h"
#include "pipeline/placeholders.h"

namespace installer {

// The values the pipeline's steps see, set in this order: the base names
// for the tree `root` (the checkout, or the fresh tree when making the
// patch set; `installer` is always the checkout's own), the game's folder
// and executable, `python`, and `jobs` (the --jobs option, else the
// logical processors, 4 when the system reports none).
PlaceholderContext step_placeholders(const InstallerContext& context, const std::filesystem::path& root,
                                     const LocatedGame& game, const std::filesystem::path& python);

}  // namespace installer
