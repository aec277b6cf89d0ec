#pragma once

#include <windows.h>

#include <string>

#include "launcher/launch_config.h"
#include "launcher/settings.h"

namespace launcher {

inline constexpr UINT kUpdateAvailableMessage = WM_APP + 1;

// Shows the options window and runs its message loop; true when the player
// left through Play.
bool run_options_window(GameLaunch launch, LauncherSettings settings);

// The launcher's one error box: no owner, the caption "Tovin II Arvast".
void show_error_box(const std::string& text);

}  // namespace launcher
