#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Path rules as text functions, so that the Windows rules (drive letters,
// UNC shares, verbatim prefixes) can be checked on any machine.
namespace installer {

enum class PathStyle { windows, posix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::posix;
#endif

// Windows: a drive with a root (C:\x), a UNC share or a verbatim path.
// POSIX: a path that begins with "/".
bool is_absolute_text(std::string_view path, PathStyle style);

// "\\?\UNC\server\x" becomes "\\server\x" and "\\?\C:\x" becomes "C:\x";
// anything else is unchanged.
std::string strip_verbatim_prefix(std::string_view path);

// The path below the folder as "/"-separated names, when the folder's
// components lead the path's (Windows: both separators, the drive letter
// compared without regard to case). Nothing when they do not, or when a
// remaining component is not a plain name. The folder itself gives "".
std::optional<std::string> relative_path_text(std::string_view folder, std::string_view path,
                                              PathStyle style);

// The folders of a PATH value split at the separator, each without its
// surrounding double quotes; the empty ones left out.
std::vector<std::string_view> path_list_folders(std::string_view value, char separator);

// Why a relative path from outside input may not be joined below a root:
// an empty piece, "." or "..", a backslash, a colon (drive prefixes
// included), a control character or a Windows device name. Nothing when it
// is safe.
std::optional<std::string> unsafe_relative_path_reason(std::string_view rel);

// The verbatim form of an absolute Windows path, which lifts the length
// limit of the Windows file functions: "C:\x" -> "\\?\C:\x",
// "\\server\x" -> "\\?\UNC\server\x"; other paths are unchanged. The
// path must already be normalised (backslashes, no "." or "..").
template <typename S>
S long_path_form(const S& path) {
  using C = typename S::value_type;
  const auto separator = [](C c) { return c == C('\\') || c == C('/'); };
  if (path.size() >= 4 && separator(path[0]) && separator(path[1]) &&
      (path[2] == C('?') || path[2] == C('.')) && separator(path[3])) {
    return path;
  }
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
    const C unc[] = {C('\\'), C('\\'), C('?'), C('\\'), C('U'), C('N'), C('C'), C('\\')};
    return S(unc, 8) + path.substr(2);
  }
  const bool letter = path.size() >= 3 && ((path[0] >= C('A') && path[0] <= C('Z')) ||
                                           (path[0] >= C('a') && path[0] <= C('z')));
  if (letter && path[1] == C(':') && separator(path[2])) {
    const C verbatim[] = {C('\\'), C('\\'), C('?'), C('\\')};
    return S(verbatim, 4) + path;
  }
  return path;
}

}  // namespace installer
