/*
 * Supplies the CPU log category and the fatal exit: FatalError reports through the runtime logger
 * when that accepts critical messages, otherwise to stderr, and then aborts.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zav/logging.h"

namespace zav {

LogCategoryId CpuLogCategory() {
  static const LogCategoryId id = RegisterLogCategory("cpu");
  return id;
}

void FatalError(const char* file, int line, const char* pretty_function,
                std::string_view message) {
  const std::string function = detail::QualifiedFunctionName(pretty_function);
  spdlog::logger* logger = GetLoggerRaw(RuntimeLogCategory());
  if (logger != nullptr && logger->should_log(spdlog::level::critical)) {
    // The message is passed as an argument to "{}", so braces inside it are not read as format
    // fields.
    logger->log(spdlog::source_loc{file, line, function.c_str()}, spdlog::level::critical, "{}",
                message);
    // abort does not run destructors, so buffered log output has to be written out here.
    logger->flush();
  } else {
    std::fprintf(stderr, "FATAL: %.*s (%s:%d, %s)\n", static_cast<int>(message.size()),
                 message.data(), file, line, function.c_str());
  }
  std::abort();
}

}  // namespace zav
