#pragma once

#include "main/options.h"
#include "pipeline/game_folder.h"
#include "util/error_context.h"

namespace installer {

// Where the player's game is: --game, else --iso (copied into the
// checkout), else the game folder an earlier install linked, else the
// player's answer to a question (unless --yes).
Result<LocatedGame> locate_game(const InstallerContext& context);

}  // namespace installer
