/*
 * Checks and escapes text on its way into the launch files, returning either the form to write or
 * an error that names the file and the value. The checks build on each other: cmd_argument starts
 * from cmd_quoted, which starts from line_value.
 */
#include "toolchain/launch_values.h"

namespace installer {

namespace {

std::unexpected<std::string> refused(std::string_view file, std::string_view what, std::string_view reason) {
  return std::unexpected("cannot write " + std::string(file) + ": " + std::string(what) + " " + std::string(reason));
}

}  // namespace

Result<std::string> line_value(std::string_view value, std::string_view file, std::string_view what) {
  if (value.find_first_of("\r\n") != std::string_view::npos) return refused(file, what, "holds a line break");
  return std::string(value);
}

Result<std::string> cmd_quoted(std::string_view value, std::string_view file, std::string_view what) {
  auto line = line_value(value, file, what);
  if (!line) return line;
  if (value.find('"') != std::string_view::npos) {
    return refused(file, what, "holds a double quote, which would end its quoted text in the script");
  }
  std::string out;
  for (const char c : value) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

Result<std::string> cmd_argument(std::string_view value, std::string_view file, std::string_view what) {
  auto quoted = cmd_quoted(value, file, what);
  if (!quoted) return quoted;
  size_t trailing = 0;
  while (trailing < value.size() && value[value.size() - 1 - trailing] == '\\') ++trailing;
  quoted->append(trailing, '\\');
  return quoted;
}

Result<std::string> variable_name(std::string_view name, std::string_view file) {
  const std::string what = "[launch] env name \"" + std::string(name) + "\"";
  // A name of A=B with the value c would otherwise set A to "B=c".
  if (name.empty() || name.find('=') != std::string_view::npos) {
    return refused(file, what, "is not a variable name (it is empty or holds \"=\")");
  }
  return line_value(name, file, what);
}

}  // namespace installer
