/*
 * Finds the settings file, turns its text into one choice index per option and writes choices back
 * line by line, so that comments and unknown keys survive. Loading goes from settings_file_path
 * through settings_from_text to loaded_choice, which falls back to the option's default. The
 * window's changes live in `current`, and settings_dirty compares them with `saved`. save_settings
 * edits the text now on disk and brings the held state up to date only once the write has
 * succeeded.
 */
#include "launcher/settings.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include "launcher/platform/platform.h"

namespace launcher {

namespace {

// At most the start folder and seven of its ancestors are looked at.
constexpr int kSearchDepth = 8;

// A decimal floating-point number as the game's own reader takes it: an
// optional sign, digits with an optional point and exponent, or inf/nan.
std::optional<double> parse_number(std::string_view text) {
  // std::from_chars takes no leading plus, so one is dropped here. "+-5" and a lone "+" keep
  // theirs and so fail to parse.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up: "60fps" is not a number, and neither is a value out of
  // double's range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::map<std::string, std::string> parse_settings_text(std::string_view text) {
  std::map<std::string, std::string> values;
  for (const std::string_view line : split_lines(text)) {
    if (auto entry = parse_settings_line(line)) values[std::move(entry->first)] = std::move(entry->second);
  }
  return values;
}

std::optional<size_t> text_choice(const OptionDesc& option, std::string_view stored) {
  for (size_t i = 0; i < option.values.size(); ++i) {
    if (ascii_iequals(option.values[i], stored)) return i;
  }
  return std::nullopt;
}

std::optional<size_t> numeric_choice(const OptionDesc& option, std::string_view stored) {
  // Only number options compare by value; for strings and booleans the text match is the only one.
  if (option.kind != OptionKind::integer && option.kind != OptionKind::real) return std::nullopt;
  const auto number = parse_number(stored);
  if (!number) return std::nullopt;
  for (size_t i = 0; i < option.values.size(); ++i) {
    // The tolerance lets "60.000000" or "60.0" match the listed value "60". A stored nan matches
    // nothing, since comparisons with it are false.
    if (std::fabs(parse_number(option.values[i]).value_or(-9) - *number) < 0.001) return i;
  }
  return std::nullopt;
}

size_t loaded_choice(const OptionDesc& option, const std::map<std::string, std::string>& values) {
  if (const auto it = values.find(std::string(option.key)); it != values.end()) {
    const std::string_view stored = trim_unicode(it->second);
    // Text goes first because it serves every kind of option; the numeric match then catches other
    // spellings of the same number.
    if (auto choice = text_choice(option, stored)) return *choice;
    if (auto choice = numeric_choice(option, stored)) return *choice;
  }
  // Reached when the frame rate key is absent or its value fits no choice. The legacy key can tell
  // only two choices apart: "true" is 1, anything else is 0.
  if (option.key == kFrameRateKey) {
    if (const auto it = values.find(std::string(kLegacyFrameRateKey)); it != values.end()) {
      return ascii_iequals(trim_unicode(it->second), "true") ? 1 : 0;
    }
  }
  return option.default_index;
}

}  // namespace

fs::path settings_file_path(const GameLaunch& launch) {
  // The order decides which file wins: all ancestors of the exe's folder are tried before the
  // working folder, and the root comes last.
  std::vector<fs::path> starts;
  if (launch.exe) {
    if (auto folder = parent_folder(*launch.exe)) starts.push_back(std::move(*folder));
  }
  starts.push_back(launch.cwd);
  starts.push_back(launch.root);
  for (const fs::path& start : starts) {
    std::optional<fs::path> folder = start;
    for (int depth = 0; depth < kSearchDepth && folder; ++depth) {
      if (platform::is_file(*folder / "extracted" / "default.xex")) return *folder / "native" / "tovin2.toml";
      folder = parent_folder(*folder);
    }
  }
  return launch.root / "native" / "tovin2.toml";
}

std::optional<std::pair<std::string, std::string>> parse_settings_line(std::string_view line) {
  line = trim_unicode(line);
  // Section headers are skipped and not remembered, so keys of all sections share one set of
  // names.
  if (line.empty() || line.front() == '[' || line.front() == '#') return std::nullopt;
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // Blanks go before the quotes do, so that a key written as "name" with blanks around it is the
  // same key as a bare name.
  std::string_view key = trim_unicode(line.substr(0, equals));
  while (!key.empty() && key.front() == '"') key.remove_prefix(1);
  while (!key.empty() && key.back() == '"') key.remove_suffix(1);
  if (key.empty()) return std::nullopt;
  std::string_view value = trim_unicode(line.substr(equals + 1));
  if (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
    // A quoted value runs to the next quote, with no escapes, so a "#" inside it is kept. Without
    // a closing quote the rest of the line is taken.
    value = value.substr(0, value.find('"'));
  } else {
    // In a bare value "#" starts a comment: `60 # note` gives "60".
    value = trim_unicode(value.substr(0, value.find('#')));
  }
  return std::pair{std::string(key), std::string(value)};
}

LauncherSettings settings_from_text(std::string text) {
  LauncherSettings settings;
  // Parsing copies keys and values out of the text, and has to come before the text is moved away.
  settings.file_values = parse_settings_text(text);
  settings.text = std::move(text);
  for (const OptionDesc* option : all_options()) {
    const size_t choice = loaded_choice(*option, settings.file_values);
    // Both maps start out equal, even where the default was used, so freshly loaded settings are
    // not dirty.
    settings.saved[std::string(option->key)] = choice;
    settings.current[std::string(option->key)] = choice;
  }
  return settings;
}

LauncherSettings load_settings(const GameLaunch& launch) {
  auto text = platform::read_file(settings_file_path(launch));
  if (!text || !is_valid_utf8(*text)) return settings_from_text({});
  return settings_from_text(std::move(*text));
}

std::string set_settings_line(std::string_view text, std::string_view key, std::string_view value) {
  // The whole line is rebuilt, so a comment behind the old value goes with it.
  const std::string replacement = std::string(key) + " = " + std::string(value) + "\n";
  std::string out;
  out.reserve(text.size() + replacement.size());
  bool replaced = false;
  for (const std::string_view line : split_lines(text)) {
    if (!replaced) {
      const auto entry = parse_settings_line(line);
      if (entry && entry->first == key) {
        out += replacement;
        replaced = true;
        continue;
      }
    }
    out += line;
    out += '\n';
  }
  if (!replaced) out += replacement;
  return out;
}

std::string option_value_text(const OptionDesc& option, size_t choice) {
  // The option must have at least one value: with none, size() - 1 would wrap around and the index
  // would be out of range.
  const std::string_view value = option.values[std::min(choice, option.values.size() - 1)];
  switch (option.kind) {
    case OptionKind::real: {
      char digits[64];
      // Fixed notation with six decimals turns "0.5" into "0.500000", whatever the locale;
      // loaded_choice finds it again by number.
      const auto end =
          std::to_chars(digits, digits + sizeof digits, parse_number(value).value_or(0), std::chars_format::fixed, 6)
              .ptr;
      return std::string(digits, end);
    }
    case OptionKind::string:
      // Nothing is escaped, and parse_settings_line stops at the next quote, so a string option's
      // values must not contain one.
      return "\"" + std::string(value) + "\"";
    case OptionKind::boolean:
    case OptionKind::integer:
      break;
  }
  return std::string(value);
}

Result<> save_settings(const GameLaunch& launch, LauncherSettings& settings) {
  const fs::path path = settings_file_path(launch);
  // The file is read again because the game may have written it since it was loaded; lines not set
  // below keep what they hold now. The held text stands in when the file cannot be read or is not
  // UTF-8.
  auto on_disk = platform::read_file(path);
  std::string text = (on_disk && is_valid_utf8(*on_disk)) ? std::move(*on_disk) : settings.text;
  if (trim_unicode(text).empty()) text = kSettingsHeader;

  for (const auto& [key, choice] : settings.current) {
    const OptionDesc* option = find_option(key);
    if (!option) continue;
    const auto saved = settings.saved.find(key);
    // A key that the file had when last loaded or saved is always written. Other keys are written
    // only when their choice differs from the saved one, which keeps untouched defaults out of the
    // file.
    const bool write =
        settings.file_values.contains(key) || saved == settings.saved.end() || saved->second != choice;
    if (!write) continue;
    text = set_settings_line(text, key, option_value_text(*option, choice));
    // The legacy key is kept in step, and added if missing: choice 0 gives false, any other true.
    if (key == kFrameRateKey) text = set_settings_line(text, kLegacyFrameRateKey, choice == 0 ? "false" : "true");
  }

  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  if (auto written = platform::write_file(path, text); !written) {
    return std::unexpected("Could not save " + path_text(path) + ": " + written.error());
  }
  // After a failed write this point is not reached, so the changes still count as unsaved and can
  // be saved again.
  settings.file_values = parse_settings_text(text);
  settings.text = std::move(text);
  settings.saved = settings.current;
  return {};
}

bool settings_dirty(const LauncherSettings& settings) {
  for (const auto& [key, choice] : settings.current) {
    // A choice with no saved counterpart counts as a change, the same rule save_settings uses.
    const auto saved = settings.saved.find(key);
    if (saved == settings.saved.end() || saved->second != choice) return true;
  }
  return false;
}

void restore_defaults(LauncherSettings& settings) {
  for (const OptionDesc* option : all_options()) settings.current[std::string(option->key)] = option->default_index;
}

}  // namespace launcher
