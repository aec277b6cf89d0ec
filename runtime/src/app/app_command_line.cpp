/*
 * Builds a CLI11 parser for the game folder and the runtime flags, runs it over the context's
 * arguments and returns the folder or an exit status.
 */
#include "app/app_command_line.h"

#include <vector>

#include <CLI/CLI.hpp>

#include "zav/cvar_options.h"

namespace zav::app {

AppCommandLine ParseAppCommandLine(const ui::WindowedAppContext& context) {
  AppCommandLine result;
  CLI::App cli(context.program_name() + " - recompiled with Corvane (headless: no window, graphics or audio)",
               context.program_name());
  cli.add_option("game_folder", result.game_folder,
                 "The title's folder (default: game_root of the project's manifest)")
      ->type_name("PATH");
  cvar::RegisterCliOptions(cli, "Configuration Variables");
  // CLI11 takes the arguments last first.
  std::vector<std::string> arguments(context.arguments().rbegin(), context.arguments().rend());
  try {
    cli.parse(arguments);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a help request as a ParseError too. exit() prints the text and gives 0 for
    // help, nonzero for a real error.
    result.exit_status = cli.exit(e);
  }
  return result;
}

}  // namespace zav::app
