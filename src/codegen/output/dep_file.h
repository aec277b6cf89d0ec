#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zav::codegen {

// A path as a make-style dependency file writes it: absolute (nothing looked
// up on disk), "/" separated, with " " and "#" escaped by a backslash and
// "$" doubled. Throws the file-system library's error when the path cannot
// be made absolute.
std::string EscapeDepPath(const std::filesystem::path& path);

// Writes "<target>:" followed by one " \\\n  <prerequisite>" per
// prerequisite and a final line feed, in binary mode and in place. True when
// the file was opened, every byte written and the file closed.
bool WriteDepFile(const std::filesystem::path& file, const std::filesystem::path& target,
                  const std::vector<std::filesystem::path>& prerequisites);

}  // namespace zav::codegen
