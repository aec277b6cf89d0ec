#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/launch_config.h"
#include "launcher/options.h"
#include "launcher/result.h"

// The game's settings file, native\tovin2.toml: key = value lines that the
// launcher and the game's own settings menu both read and write.
namespace launcher {

// The settings as the launcher holds them.
struct LauncherSettings {
  std::string text;                               // the file as loaded, then as last written
  std::map<std::string, std::string> file_values;  // what the lines of text give; last one wins
  std::map<std::string, size_t> saved;            // the choices as loaded or last saved
  std::map<std::string, size_t> current;          // the choices the window shows
};

inline constexpr std::string_view kSettingsHeader =
    "# Tovin II PC settings (written by the launcher and the in-game PC Settings menu).\n";

// native\tovin2.toml in the folder that holds extracted\default.xex, looked
// for from the exe's folder, the working folder and the root upwards
// (8 folders each); the root's native folder when none has it.
fs::path settings_file_path(const GameLaunch& launch);

// A key and a value; nothing for blank lines, comments, section headers
// and lines without "=".
std::optional<std::pair<std::string, std::string>> parse_settings_line(std::string_view line);

// The choices for a settings text (file_values, saved and current filled).
LauncherSettings settings_from_text(std::string text);

// Reads the settings file; a missing or unreadable one gives the defaults.
LauncherSettings load_settings(const GameLaunch& launch);

// The text with the first line for `key` replaced by "key = value" (or that
// line appended), every line ended with "\n".
std::string set_settings_line(std::string_view text, std::string_view key, std::string_view value);

// The value text of a choice as the file holds it: bare, with six decimals,
// or in double quotes. The choice is capped at the last value.
std::string option_value_text(const OptionDesc& option, size_t choice);

// Writes the changed choices (and every key already in the file) in place.
Result<> save_settings(const GameLaunch& launch, LauncherSettings& settings);

bool settings_dirty(const LauncherSettings& settings);

// Every current choice to its default; saved stays.
void restore_defaults(LauncherSettings& settings);

}  // namespace launcher
