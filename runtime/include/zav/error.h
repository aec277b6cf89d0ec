#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "zav/error_codes.h"

namespace zav {

// The error of an operation a user can cause to fail.
struct Error {
  int32_t code = 0;
  std::string message;
  int32_t detail = 0;

  // "Success" for code 0; otherwise the message, then " (code: N)" when
  // the detail code is not zero.
  std::string ToString() const;
};

template <typename T = void>
using Expected = std::expected<T, Error>;

// Builds the unexpected value of a failed operation with detail 0.
template <typename... Args>
std::unexpected<Error> MakeError(int32_t code, fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected<Error>(Error{code, fmt::format(format, std::forward<Args>(args)...), 0});
}

}  // namespace zav
