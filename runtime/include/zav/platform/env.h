#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zav::platform::env {

// The variable's value (possibly empty), or no value when it is not set.
std::optional<std::string> get(std::string_view name);

}  // namespace zav::platform::env
