#pragma once

#include <windows.h>

#include <filesystem>

#include "launcher/launch_config.h"
#include "launcher/result.h"

// The window's side of the update: the background check, the question the
// Update button asks, and starting the update.
namespace launcher {

// The body of the check's thread: runs the installer's check and, when it
// reports an update, stores it and tells the window.
void update_check_worker(std::filesystem::path root, HWND window);

// Asks the player; on Yes saves changed settings, starts the update and
// closes the window.
void ask_about_update(HWND window);

// Saves changed settings and starts the update (with the state in the
// window's slot).
Result<> on_update_accepted();

Result<> start_update(const GameLaunch& launch);

}  // namespace launcher
