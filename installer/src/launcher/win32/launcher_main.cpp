/*
 * Takes the launcher from its command line to an exit code. The arguments, converted to UTF-8, go
 * to prepare_startup, whose result either starts the game at once or opens the options window with
 * the loaded settings.
 */
#include "launcher/win32/launcher_main.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "launcher/platform/platform.h"
#include "launcher/start_game.h"
#include "launcher/startup.h"
#include "launcher/win32/options_window.h"
#include "launcher/win32/wide.h"
#include "util/cpu_features.h"

namespace launcher {

namespace {

// Every argument of the command line, the program's own name first.
std::vector<std::string> command_line_arguments() {
  std::vector<std::string> args;
  int count = 0;
  // If the split fails, the list stays empty. The argument strings share one allocation, so a
  // single LocalFree releases them together.
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) args.push_back(narrow(argv[i]));
    LocalFree(argv);
  }
  return args;
}

}  // namespace

int launcher_main() {
  auto startup = prepare_startup(command_line_arguments(), platform::current_executable(),
                                 platform::current_directory, installer::cpu_has_avx2());
  if (!startup) {
    show_error_box(startup.error());
    return 1;
  }
  if (startup->play_now) {
    if (auto started = start_game(startup->launch); !started) {
      show_error_box(started.error());
      return 1;
    }
    return 0;
  }
  LauncherSettings settings = load_settings(startup->launch);
  // Read before the launch is moved into the window call, because the exit code still needs it
  // afterwards.
  const bool settings_only = startup->launch.settings_only;
  const bool played = run_options_window(std::move(startup->launch), std::move(settings));
  return settings_only && !played ? 1 : 0;
}

}  // namespace launcher
