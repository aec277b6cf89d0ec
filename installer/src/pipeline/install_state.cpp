/*
 * Turns the install state into a small line-based text and back. Reading is lenient: lines it does
 * not know are passed over, and a file it cannot read gives the empty state. What the writer
 * produces, the reader restores, with the step ids in the same order.
 */
#include "pipeline/install_state.h"

#include "util/files.h"
#include "util/text.h"

namespace installer {

InstallState read_install_state(const std::filesystem::path& path) {
  InstallState state;
  const auto text = read_text_file(path);
  if (!text) return state;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without LF is still parsed; the rest then becomes empty, which ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // A later "xex" line replaces an earlier one, while "done" lines add up: "xex ab", "done s1",
    // "done s2" gives hash "ab" and two ids.
    if (line.starts_with("xex ")) {
      state.xex = std::string(trim_unicode(line.substr(4)));
    } else if (line.starts_with("done ")) {
      state.done.emplace_back(trim_unicode(line.substr(5)));
    } else if (trim_unicode(line) == "applied") {
      state.applied = true;
    }
  }
  return state;
}

Result<> write_install_state(const std::filesystem::path& path, const InstallState& state) {
  std::string text;
  if (state.xex) text += "xex " + *state.xex + "\n";
  for (const std::string& id : state.done) text += "done " + id + "\n";
  if (state.applied) text += "applied\n";
  return write_file_atomic(path, text);
}

}  // namespace installer
