/*
 * Builds the failure value of a std::expected in one call, with a status and a message whose
 * format is checked at compile time.
 */
#pragma once

#include <expected>
#include <utility>

#include <fmt/format.h>

#include "zav/runtime/xex_module.h"

namespace zav::runtime {

template <typename... Args>
std::unexpected<LoadError> Fail(Status status, fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected<LoadError>(
      LoadError{status, fmt::format(format, std::forward<Args>(args)...)});
}

}  // namespace zav::runtime
