/*
 * Keeps the process-wide logging state: one logger per named category, the sinks those loggers
 * share, and the levels they use. Categories are created on first registration and addressed by
 * index afterwards. InitLogging replaces levels and the file sink for existing loggers, while
 * later registrations pick up the same settings from the shared state. One mutex guards that
 * state, and it is not recursive, so code holding it must not call back into the public functions
 * here. The log_level flag changes the level at run time only once RegisterLogLevelCallback has
 * run.
 */
#include "zav/logging.h"

#include <mutex>
#include <vector>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "zav/cvar.h"

namespace zav {
namespace {

struct Category {
  std::string name;
  std::shared_ptr<spdlog::logger> logger;
};

// Members are read and written under the mutex. Loggers hold copies of the sink list and level, so
// a change here reaches them only when the sinks are assigned again or apply_levels runs.
struct LogState {
  std::mutex mutex;
  std::vector<Category> categories;
  std::shared_ptr<spdlog::sinks::sink> default_console;
  std::shared_ptr<spdlog::sinks::sink> console;  // the one the loggers use now
  std::shared_ptr<spdlog::sinks::sink> file;
  spdlog::level::level_enum level = spdlog::level::info;
  spdlog::level::level_enum flush_level = spdlog::level::warn;
  std::unordered_map<std::string, spdlog::level::level_enum> category_levels;
  // While this is false, a change to the log_level flag updates the flag's text but not the
  // loggers.
  bool level_follows_flag = false;

  LogState() {
    default_console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    // Prints a coloured level letter and then the message, for example "[W] text".
    default_console->set_pattern("%^[%L]%$ %v");
    console = default_console;
  }
};

LogState& state() {
  // A function-local static is built on first use, so a static initializer in another source file
  // can register a category before this file's globals exist.
  static LogState instance;
  return instance;
}

std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  static constexpr std::pair<std::string_view, spdlog::level::level_enum> kNames[] = {
      {"trace", spdlog::level::trace},       {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},         {"warn", spdlog::level::warn},
      {"warning", spdlog::level::warn},      {"error", spdlog::level::err},
      {"err", spdlog::level::err},           {"critical", spdlog::level::critical},
      {"off", spdlog::level::off},
  };
  // Matching is exact and case-sensitive: "warn" and "warning" give the same level, but "WARN"
  // gives nullopt.
  for (const auto& [name, level] : kNames) {
    if (name == text) return level;
  }
  return std::nullopt;
}

// A level set for the category itself wins over the general one, so changing s.level does not
// affect such a category.
spdlog::level::level_enum level_for(const LogState& s, const std::string& category) {
  auto it = s.category_levels.find(category);
  return it == s.category_levels.end() ? s.level : it->second;
}

std::vector<spdlog::sink_ptr> sinks_of(const LogState& s) {
  std::vector<spdlog::sink_ptr> sinks{s.console};
  if (s.file) sinks.push_back(s.file);
  return sinks;
}

void apply_levels(LogState& s) {
  for (Category& c : s.categories) {
    c.logger->set_level(level_for(s, c.name));
    c.logger->flush_on(s.flush_level);
  }
}

// These strings must stay above the registrars, which take their addresses: globals in one file
// are constructed in order of declaration.
std::string g_log_level = "info";
std::string g_log_file;

const cvar::FlagRegistrar g_log_level_flag = [] {
  cvar::FlagEntry entry = cvar::StringFlagEntry(
      "log_level", "Logging", "Log level (trace, debug, info, warn, error)", &g_log_level);
  entry.parse = [](std::string_view text) {
    // Text that names no level is refused before the assignment, so the flag keeps its previous
    // value.
    if (!parse_level(text)) return false;
    g_log_level.assign(text);
    return true;
  };
  entry.on_change = [](std::string_view text) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.level_follows_flag) return;
    if (auto level = parse_level(text)) {
      s.level = *level;
      apply_levels(s);
    }
  };
  return cvar::FlagRegistrar(std::move(entry));
}();

const cvar::FlagRegistrar g_log_file_flag = cvar::FlagRegistrar(cvar::StringFlagEntry(
    "log_file", "Logging", "Append diagnostics to this file", &g_log_file));

}  // namespace

// The id is the position in the list, so the third distinct name gets 2. Categories are not
// removed or reordered, which keeps ids valid, and registering a name again returns its first id.
LogCategoryId RegisterLogCategory(const char* name) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  for (size_t i = 0; i < s.categories.size(); ++i) {
    if (s.categories[i].name == name) return static_cast<LogCategoryId>(i);
  }
  // A new logger starts with the current sinks and levels, so a category registered after
  // InitLogging still follows its configuration.
  auto sinks = sinks_of(s);
  auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
  logger->set_level(level_for(s, name));
  logger->flush_on(s.flush_level);
  s.categories.push_back({name, std::move(logger)});
  return static_cast<LogCategoryId>(s.categories.size() - 1);
}

// The raw pointer outlives the lock because the list entry keeps owning the logger, even when the
// vector grows and moves its entries. An unknown id gives nullptr.
spdlog::logger* GetLoggerRaw(LogCategoryId id) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (id >= s.categories.size()) return nullptr;
  return s.categories[id].logger.get();
}

void InitLoggingEarly() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.level = spdlog::level::info;
  apply_levels(s);
}

// Level names are passed on as text and not checked here; InitLogging parses them. A null log_file
// leaves the config's file at its default.
LogConfig BuildLogConfig(const char* log_file, std::string_view level,
                         const std::unordered_map<std::string, std::string>& category_levels) {
  LogConfig config;
  if (log_file != nullptr) config.file = log_file;
  config.level = std::string(level);
  config.category_levels = category_levels;
  return config;
}

bool InitLogging(const LogConfig& config) {
  LogState& s = state();
  // Problems are collected under the lock and logged after it is released, because
  // RuntimeLogCategory may register its category and lock the same mutex.
  std::vector<std::string> bad_levels;
  bool file_ok = true;
  std::string file_error;
  {
    std::lock_guard lock(s.mutex);
    if (auto level = parse_level(config.level)) {
      s.level = *level;
    } else {
      s.level = spdlog::level::info;
      bad_levels.push_back(config.level);
    }
    // Overrides from an earlier call are dropped, so each call describes the complete set.
    s.category_levels.clear();
    for (const auto& [category, text] : config.category_levels) {
      if (auto level = parse_level(text)) {
        s.category_levels[category] = *level;
      } else {
        bad_levels.push_back(text);
      }
    }
    // Loggers flush at this level and above, so trace makes every written message flush.
    s.flush_level = config.flush_every_message ? spdlog::level::trace : spdlog::level::warn;
    // Cleared before the open attempt, so if opening fails the loggers go on with the console
    // alone.
    s.file.reset();
    if (!config.file.empty()) {
      try {
        // The false argument means do not truncate: messages are appended to an existing file.
        s.file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(config.file, false);
        s.file->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] [%s:%# %!] %v");
      } catch (const spdlog::spdlog_ex& e) {
        file_ok = false;
        file_error = e.what();
      }
    }
    // Done even when opening the file failed, so that loggers let go of the sink from an earlier
    // call.
    for (Category& c : s.categories) c.logger->sinks() = sinks_of(s);
    apply_levels(s);
  }
  for (const std::string& text : bad_levels) {
    ZAV_LOG_WARN(RuntimeLogCategory(), "Unknown log level '{}', using info", text);
  }
  if (!file_ok) {
    ZAV_LOG_ERROR(RuntimeLogCategory(), "Cannot open log file {}: {}", config.file, file_error);
  }
  return file_ok;
}

// Affects later flag changes only; a level already set through the flag is not applied here.
void RegisterLogLevelCallback() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.level_follows_flag = true;
}

void ReplaceConsoleSink(std::shared_ptr<spdlog::sinks::sink> sink) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  // A null sink brings back the default console. The file sink is kept either way.
  s.console = sink ? std::move(sink) : s.default_console;
  for (Category& c : s.categories) c.logger->sinks() = sinks_of(s);
}

LogCategoryId RuntimeLogCategory() {
  // The static registers the category once, so later calls return the id without taking the mutex.
  static const LogCategoryId id = RegisterLogCategory("runtime");
  return id;
}

namespace detail {

// Cuts a compiler's function signature down to its qualified name. "void ns::Foo<int
// (*)(char)>::Run(int)" becomes "ns::Foo<int (*)(char)>::Run": the parentheses and spaces inside
// the angle brackets are skipped because the depth there is 1.
std::string QualifiedFunctionName(std::string_view pretty) {
  // Drop a template argument listing such as " [with T = int]".
  if (size_t with = pretty.find(" [with "); with != std::string_view::npos) {
    pretty = pretty.substr(0, with);
  }
  // The parameter list starts at the first '(' outside template brackets
  // that is not part of an anonymous-namespace marker.
  static constexpr std::string_view kAnonymous = "(anonymous namespace)";
  size_t open = std::string_view::npos;
  int angle = 0;
  for (size_t i = 0; i < pretty.size(); ++i) {
    const char c = pretty[i];
    if (c == '<') ++angle;
    if (c == '>' && angle > 0) --angle;
    if (c == '(' && angle == 0) {
      if (pretty.substr(i, kAnonymous.size()) == kAnonymous) {
        i += kAnonymous.size() - 1;
        continue;
      }
      open = i;
      break;
    }
  }
  // Text without a parameter list is returned whole.
  if (open == std::string_view::npos) return std::string(pretty);
  // The name starts after the last space outside template brackets.
  size_t start = 0;
  angle = 0;
  // Walks back from the character before the parenthesis down to index 0 without wrapping the
  // unsigned index. Going backwards, '>' opens a bracket level and '<' closes it. If no space is
  // found, as for a constructor, the name starts at 0.
  for (size_t i = open; i-- > 0;) {
    const char c = pretty[i];
    if (c == '>') ++angle;
    if (c == '<' && angle > 0) --angle;
    if (c == ' ' && angle == 0) {
      start = i + 1;
      break;
    }
  }
  std::string name(pretty.substr(start, open - start));
  // GCC spells the anonymous namespace "{anonymous}".
  static constexpr std::string_view kGccAnonymous = "{anonymous}";
  for (size_t at = name.find(kGccAnonymous); at != std::string::npos;
       at = name.find(kGccAnonymous, at)) {
    name.replace(at, kGccAnonymous.size(), kAnonymous);
    // Continues the search after the inserted text rather than scanning it again.
    at += kAnonymous.size();
  }
  return name;
}

}  // namespace detail
}  // namespace zav
