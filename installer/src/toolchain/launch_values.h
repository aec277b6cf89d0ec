#pragma once

#include <string>
#include <string_view>

#include "util/error_context.h"

// The safe forms of the values that the launch files carry: a value never
// breaks its line, never ends its quotes early in a script, and reaches
// cmd and the game as it was written.
namespace installer {

// A value written into a line of a file: refused when it holds a carriage
// return or a line feed. `file` names the file, `what` the value.
Result<std::string> line_value(std::string_view value, std::string_view file, std::string_view what);

// A value written between double quotes in a .cmd script: also refused
// when it holds a double quote; each "%" is written "%%", which cmd reads
// as one "%".
Result<std::string> cmd_quoted(std::string_view value, std::string_view file, std::string_view what);

// An argument of the game written between double quotes in a .cmd script:
// as cmd_quoted, and the backslashes that end it are doubled, so that the
// game's argument parser does not read the closing quote as a quote inside
// the argument.
Result<std::string> cmd_argument(std::string_view value, std::string_view file, std::string_view what);

// An environment variable's name for launch.txt and a script: refused when
// it is empty or holds "=", which would split it into another name and
// value.
Result<std::string> variable_name(std::string_view name, std::string_view file);

}  // namespace installer
