/*
 * Stores the last update's commit and installed paths as text, one entry per line, and reads them
 * back.
 */
#include "update/update_state.h"

#include "util/files.h"
#include "util/text.h"

namespace installer {

std::filesystem::path update_state_path(const std::filesystem::path& root) {
  return join_rel(join_rel(root, ".installer"), "update.state");
}

Result<> write_update_state(const std::filesystem::path& root, std::string_view commit,
                            std::span<const std::string> files) {
  std::string text = "# Written by `tovin2-installer update`.\ncommit " + std::string(commit) + "\n";
  for (const std::string& file : files) text += "file " + file + "\n";
  return write_file_atomic(update_state_path(root), text);
}

UpdateState read_update_state(const std::filesystem::path& root) {
  UpdateState state;
  const auto text = read_text_file(update_state_path(root));
  if (!text) return state;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a line end is still read: npos empties the rest, and the loop stops
    // after this line.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Accepts Windows line ends, which would otherwise become part of the path.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("commit ")) {
      state.commit = std::string(trim_unicode(line.substr(7)));
    } else if (line.starts_with("file ")) {
      // Unlike the commit, a path is not trimmed, since blanks can belong to a file name. Lines
      // with neither prefix, such as the heading, are passed over.
      state.files.emplace_back(line.substr(5));
    }
  }
  return state;
}

}  // namespace installer
