// The Windows names of files and programs as each system names them (the
// table in platform.h), the same code for both backends.
#include "platform/platform.h"

namespace installer::platform {

namespace {

std::string posix_component(std::string_view piece) {
  if (piece == "Scripts") return "bin";
  const std::string lower = ascii_lower(piece);
  if (lower.ends_with(".exe")) return std::string(piece.substr(0, piece.size() - 4));
  if (lower.ends_with(".bat") || lower.ends_with(".cmd")) {
    return std::string(piece.substr(0, piece.size() - 4)) + ".sh";
  }
  return std::string(piece);
}

}  // namespace

char path_list_separator(PathStyle style) { return style == PathStyle::windows ? ';' : ':'; }

std::span<const std::string_view> program_suffixes(PathStyle style) {
  static constexpr std::string_view kWindows[] = {".exe", ".cmd", ".bat"};
  static constexpr std::string_view kPosix[] = {""};
  return style == PathStyle::windows ? std::span<const std::string_view>(kWindows)
                                     : std::span<const std::string_view>(kPosix);
}

std::string windows_relative(std::string_view windows_rel, PathStyle style) {
  if (style == PathStyle::windows) return std::string(windows_rel);
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t end = windows_rel.find('\\', start);
    const std::string_view piece = windows_rel.substr(start, end == std::string_view::npos ? end : end - start);
    // Only the last component names a file; "Scripts" is a folder anywhere.
    out += end == std::string_view::npos ? posix_component(piece)
                                         : (piece == "Scripts" ? std::string("bin") : std::string(piece));
    if (end == std::string_view::npos) return out;
    out += '/';
    start = end + 1;
  }
}

fs::path join_windows(const fs::path& folder, std::string_view windows_rel) {
  return folder / text_path(windows_relative(windows_rel, kNativePathStyle));
}

}  // namespace installer::platform
