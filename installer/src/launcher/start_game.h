#pragma once

#include "launcher/launch_config.h"
#include "launcher/process_spec.h"
#include "launcher/result.h"

namespace launcher {

// The game's process: its executable (which must exist as a file), the
// arguments, the working folder, the environment pairs over the launcher's
// own, and the output files resolved against the working folder.
Result<ProcessSpec> game_process(const GameLaunch& launch);

// Starts the game and does not wait for it.
Result<> start_game(const GameLaunch& launch);

}  // namespace launcher
