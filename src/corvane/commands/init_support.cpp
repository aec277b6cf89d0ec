/*
 * Makes two strings: the current UTC time to the second and an output folder name derived from a
 * module path.
 */
#include <cctype>
#include <chrono>
#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "corvane/commands/init_commands.h"

namespace corvane::cli {

std::string UtcTimestamp() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  return fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", fmt::gmtime(seconds));
}

// Only the last extension is dropped: "My Game.v2.dll" gives "my_game_v2".
std::string ModuleOutputDirName(const std::filesystem::path& module_path) {
  std::string name = module_path.stem().string();
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '.' || c == ' ') c = '_';
  }
  return name;
}

}  // namespace corvane::cli
