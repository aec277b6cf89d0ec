/*
 * Reads an environment variable, keeping an unset one (nullopt) distinct from an empty value.
 */
#include "zav/platform/env.h"

#include <cstdlib>

namespace zav::platform::env {

std::optional<std::string> get(std::string_view name) {
  // getenv needs a zero-terminated name, which a string_view does not guarantee.
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace zav::platform::env
