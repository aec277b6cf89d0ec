/*
 * Builds the command line, sets up logging and then runs the action chosen by the subcommand. The
 * registration calls share one context and one pending action, and nothing is run while arguments
 * are still being parsed. After the parse, the flags settle the log configuration and are copied
 * into the context, and the pending action runs last.
 */
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "corvane/cli_context.h"
#include "corvane/commands/commands.h"
#include "corvane/run_command.h"
#include "corvane/version.h"
#include "zav/cvar.h"
#include "zav/cvar_options.h"
#include "zav/logging.h"

namespace {

// A runtime flag given on the command line replaces the global option's value.
void TakeCommandLineFlag(const char* flag, std::string& value) {
  // A value that came from elsewhere, such as the environment, leaves the global option as it was.
  if (zav::cvar::GetFlagSource(flag) != zav::cvar::Source::kCommandLine) return;
  if (auto text = zav::cvar::GetFlagByName(flag)) value = *text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string description =
      fmt::format("Corvane v{} - Xbox 360 Recompilation Toolkit", corvane::kVersion);
  CLI::App app(description, "corvane");
  app.set_version_flag("--version", corvane::kVersion,
                       "Display program version information and exit");
  // Made before any subcommand exists, so every subcommand inherits both.
  app.require_subcommand(1);
  // Lets a global option stand after the subcommand name too, since the subcommand passes options
  // it does not know up to the app.
  app.fallthrough();

  std::string log_level = "info";
  std::string log_file;
  bool verbose = false;
  bool force = false;
  app.add_option("--log-level", log_level, "Log level (trace, debug, info, warn, error)")
      ->type_name("LEVEL");
  app.add_option("--log-file", log_file, "Append diagnostics to file")->type_name("PATH");
  app.add_flag("-v,--verbose", verbose, "Equivalent to --log-level=trace");
  app.add_flag("-f,--force", force, "Skip confirmations and proceed");

  zav::InitLoggingEarly();
  // Applied ahead of the parse, so that what the command line sets comes later.
  zav::cvar::ApplyEnvironment();

  corvane::cli::CliContext context;
  corvane::cli::PendingAction pending_action;
  corvane::cli::RegisterCodegen(app, context, pending_action);
  corvane::cli::RegisterInit(app, context, pending_action);
  corvane::cli::RegisterRecompileTests(app, context, pending_action);
  zav::cvar::RegisterCliOptions(app, "Configuration Variables");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests also arrive here as exceptions; exit prints their text and returns
    // 0 for them.
    return app.exit(e);
  }

  // Needs the finished parse. With --log-level warn and a command-line log_level of debug, debug
  // wins; --verbose then overrides both.
  TakeCommandLineFlag("log_level", log_level);
  TakeCommandLineFlag("log_file", log_file);
  zav::LogConfig log_config = zav::BuildLogConfig(log_file.empty() ? nullptr : log_file.c_str(),
                                                  verbose ? "trace" : log_level, {});
  log_config.flush_every_message = true;
  zav::InitLogging(log_config);
  zav::RegisterLogLevelCallback();

  // The context gets its values only now, because the options were parsed into locals; the action
  // must not read them earlier.
  context.verbose = verbose;
  context.force = force;
  context.codegen_force = force;

  return corvane::cli::RunPendingAction(corvane::cli::TerminalOptions(), description,
                                        pending_action);
}
