#pragma once

#include <expected>
#include <string>

namespace launcher {

// A value, or a message text that names the action and the path.
template <typename T = void>
using Result = std::expected<T, std::string>;

}  // namespace launcher
