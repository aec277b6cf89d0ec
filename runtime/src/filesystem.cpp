/*
 * Opens a C stream for a path, going through the wide-character call on Windows, where native
 * paths are wide strings.
 */
#include "zav/filesystem.h"

namespace zav::filesystem {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace zav::filesystem
