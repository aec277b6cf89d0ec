/*
 * Turns the flag registry into command-line options whose callbacks pass a name and a text value
 * to SetFlagOrThrow, which reports a refused value as a CLI11 validation error.
 */
#include "zav/cvar_options.h"

#include <cstdint>

#include "zav/cvar.h"

namespace zav::cvar {

void RegisterCliOptions(CLI::App& app, std::string_view group) {
  const std::string group_name(group);
  for (const FlagEntry& entry : GetRegistry()) {
    if (entry.type == FlagType::kInternal) continue;
    CLI::Option* option = nullptr;
    if (entry.type == FlagType::kBool) {
      // The "!" makes the --no- form count negatively, so `--x` arrives as 1 and sets "true",
      // while `--no-x` arrives as -1 and sets "false". The callback runs after this loop, so it
      // holds its own copy of the name.
      option = app.add_flag_function(
          "--" + entry.name + ",!--no-" + entry.name,
          [name = entry.name](std::int64_t count) {
            SetFlagOrThrow(name, count > 0 ? "true" : "false");
          },
          entry.description);
    } else {
      option = app.add_option_function<std::string>(
          "--" + entry.name,
          [name = entry.name](const std::string& value) { SetFlagOrThrow(name, value); },
          entry.description);
    }
    option->group(group_name);
  }
}

void SetFlagOrThrow(const std::string& name, const std::string& value) {
  if (!SetFlagFromCommandLine(name, value)) {
    throw CLI::ValidationError("--" + name, "invalid value '" + value + "'");
  }
}

}  // namespace zav::cvar
