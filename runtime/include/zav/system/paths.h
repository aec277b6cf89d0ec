#pragma once

#include <string>
#include <string_view>

namespace zav::system {

// A guest path in the form used for comparisons: ASCII letters in lower
// case and '/' as the only separator ("Game:\Media\A.xex" -> "game:/media/a.xex").
std::string NormalizeGuestPath(std::string_view path);

}  // namespace zav::system
