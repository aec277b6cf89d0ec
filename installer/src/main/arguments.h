#pragma once

#include <span>
#include <string>
#include <string_view>

#include "util/error_context.h"
#include "main/options.h"

namespace installer {

// The text `help` prints.
extern const std::string_view kUsageText;

// No arguments, or one that does not begin with "-" and names something
// that exists: a double click, or a game folder or disc image dropped on
// the program.
bool is_interactive_start(std::span<const std::string> args);

// The arguments after the program name; the error is the message that
// follows "error: ".
Result<InstallerOptions> parse_arguments(std::span<const std::string> args);

}  // namespace installer
