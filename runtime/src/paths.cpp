/*
 * Turns backslashes into slashes and lowercases ASCII letters only, so "Game:\Foo" becomes
 * "game:/foo"; other bytes pass unchanged.
 */
#include "zav/system/paths.h"

namespace zav::system {

std::string NormalizeGuestPath(std::string_view path) {
  std::string result;
  result.reserve(path.size());
  for (char c : path) {
    if (c == '\\') {
      result += '/';
    } else if (c >= 'A' && c <= 'Z') {
      result += static_cast<char>(c - 'A' + 'a');
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace zav::system
