#pragma once

#include <optional>
#include <string>

#include "zav/zav_app.h"

namespace zav::app {

struct AppCommandLine {
  std::string game_folder;         // empty: the manifest's game_root
  std::optional<int> exit_status;  // set when parsing ends the program (help, or a reported error)
};

// The application's command line: an optional game folder and every runtime
// flag as an option, as the toolkit takes them ("--<name> VALUE", and
// "--<name>" / "--no-<name>" for switches).
AppCommandLine ParseAppCommandLine(const ui::WindowedAppContext& context);

}  // namespace zav::app
