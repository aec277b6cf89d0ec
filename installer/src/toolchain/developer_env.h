#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/child_process.h"
#include "util/error_context.h"
#include "util/path_rules.h"

// The environment that Visual Studio's developer command prompt sets up.
namespace installer {

// The command that runs the developer script for x64 and prints the
// environment it leaves. Windows: cmd from the system folder with the one
// verbatim argument /s /c ""<script>" -arch=x64 -host_arch=x64 >nul 2>&1 && set";
// POSIX: the script sourced by /bin/sh, then env (see platform.h). A script
// path holding a double quote or a percent sign is refused: cmd would read
// either as part of the command.
Result<ProcessCommand> developer_prompt_command(const std::filesystem::path& script, PathStyle style);

// The (name, value) pairs of `set` output, in order: each line that holds
// "=" after its first character, split at the first "=".
EnvList parse_set_output(std::string_view output);

// The value of the first PATH entry, the name compared without regard to
// ASCII case; nothing when there is none.
std::optional<std::string> path_value(const EnvList& env);

// Puts the folder in front of every PATH entry's value.
void prepend_to_path(EnvList& env, const std::filesystem::path& folder);

}  // namespace installer
