#pragma once

#include "main/options.h"
#include "util/error_context.h"

namespace installer {

// What a player runs, and the update's rebuild: checks the patch set and
// the game, sets up Python, links the game folder, runs the port's
// pipeline and applies its patches (or skips both when the generated
// sources already match), builds the game and writes the files that start
// it. Prints its progress; every error of a step is returned unchanged.
Result<> install_command(const InstallerContext& context);

}  // namespace installer
