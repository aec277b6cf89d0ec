#pragma once

#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace zav::cvar {

// Offers every runtime flag of the registry as an option "--<name>" in the
// help group `group`: boolean flags also get a "--no-<name>" form, internal
// flags are left out. Values go into the registry while the line is parsed.
void RegisterCliOptions(CLI::App& app, std::string_view group);

// Sets the flag from the command line; throws CLI::ValidationError naming
// "--<name>" when the registry refuses the value.
void SetFlagOrThrow(const std::string& name, const std::string& value);

}  // namespace zav::cvar
