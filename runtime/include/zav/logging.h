#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <spdlog/spdlog.h>

namespace zav {

using LogCategoryId = uint16_t;

// Registers a named category and returns its identifier. Registering a name
// twice returns the identifier it already has.
LogCategoryId RegisterLogCategory(const char* name);

// The category's logger, or null for an unknown identifier.
spdlog::logger* GetLoggerRaw(LogCategoryId id);

struct LogConfig {
  std::string file;   // appended to when not empty
  std::string level;  // trace, debug, info, warn, error, critical, off
  std::unordered_map<std::string, std::string> category_levels;
  // Flush every sink after each message instead of only on warnings.
  bool flush_every_message = false;
};

// Console logging at level info, usable before the command line is parsed.
void InitLoggingEarly();

LogConfig BuildLogConfig(const char* log_file, std::string_view level,
                         const std::unordered_map<std::string, std::string>& category_levels);

// Applies levels and opens the log file (appending). Returns false when the
// log file cannot be opened; console logging goes on in that case.
bool InitLogging(const LogConfig& config);

// From now on a new value of the "log_level" flag changes every logger's level.
void RegisterLogLevelCallback();

// Makes the sink the console output of every logger, present and future.
// An empty pointer restores the runtime's own console output.
void ReplaceConsoleSink(std::shared_ptr<spdlog::sinks::sink> sink);

// The runtime's own category, "runtime", which generated code logs its
// messages to, and "cpu" for guest CPU events such as traps. Registered on
// first use.
LogCategoryId RuntimeLogCategory();
LogCategoryId CpuLogCategory();

// Logs message as critical in the "runtime" category (on the error stream when
// that category logs nothing) and ends the process. pretty_function is the
// caller's __PRETTY_FUNCTION__.
[[noreturn]] void FatalError(const char* file, int line, const char* pretty_function,
                             std::string_view message);

namespace detail {
// Trims a __PRETTY_FUNCTION__ text to the qualified function name,
// e.g. "bool a::b::f(int)" -> "a::b::f".
std::string QualifiedFunctionName(std::string_view pretty);
}  // namespace detail

}  // namespace zav

// Logs through a category when its logger exists and admits the level; the
// arguments are not evaluated otherwise. Each message carries the file, the
// line and the qualified function name of the call site.
#define ZAV_LOG(category, lvl, ...)                                                          \
  do {                                                                                       \
    if (::spdlog::logger* zav_logger_ = ::zav::GetLoggerRaw(category);                       \
        zav_logger_ != nullptr && zav_logger_->should_log(lvl)) {                            \
      static const std::string zav_function_ =                                               \
          ::zav::detail::QualifiedFunctionName(__PRETTY_FUNCTION__);                         \
      zav_logger_->log(::spdlog::source_loc{__FILE__, __LINE__, zav_function_.c_str()}, lvl, \
                       __VA_ARGS__);                                                         \
    }                                                                                        \
  } while (0)

#define ZAV_LOG_TRACE(category, ...) ZAV_LOG(category, ::spdlog::level::trace, __VA_ARGS__)
#define ZAV_LOG_DEBUG(category, ...) ZAV_LOG(category, ::spdlog::level::debug, __VA_ARGS__)
#define ZAV_LOG_INFO(category, ...) ZAV_LOG(category, ::spdlog::level::info, __VA_ARGS__)
#define ZAV_LOG_WARN(category, ...) ZAV_LOG(category, ::spdlog::level::warn, __VA_ARGS__)
#define ZAV_LOG_ERROR(category, ...) ZAV_LOG(category, ::spdlog::level::err, __VA_ARGS__)
#define ZAV_LOG_CRITICAL(category, ...) ZAV_LOG(category, ::spdlog::level::critical, __VA_ARGS__)

// The logging vocabulary of generated code. ZAV_FATAL never returns.
#define ZAV_FATAL(message) ::zav::FatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, message)
#define ZAVLOG_WARN(...) ZAV_LOG_WARN(::zav::RuntimeLogCategory(), __VA_ARGS__)
#define ZAVCPU_DEBUG(...) ZAV_LOG_DEBUG(::zav::CpuLogCategory(), __VA_ARGS__)
#define ZAVCPU_WARN(...) ZAV_LOG_WARN(::zav::CpuLogCategory(), __VA_ARGS__)
