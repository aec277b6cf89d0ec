/*
 * Builds the whole rule in memory, with target and prerequisites escaped alike, and passes it to
 * WriteWholeFile in one call. Without prerequisites the rule is just the target and its colon.
 */
#include "codegen/output/dep_file.h"

#include "codegen/output/output_files.h"

namespace zav::codegen {

std::string EscapeDepPath(const std::filesystem::path& path) {
  const std::string generic = std::filesystem::absolute(path).lexically_normal().generic_string();
  std::string escaped;
  escaped.reserve(generic.size());
  for (const char c : generic) {
    if (c == ' ' || c == '#') escaped += '\\';
    if (c == '$') escaped += '$';
    escaped += c;
  }
  return escaped;
}

bool WriteDepFile(const std::filesystem::path& file, const std::filesystem::path& target,
                  const std::vector<std::filesystem::path>& prerequisites) {
  std::string text = EscapeDepPath(target) + ":";
  for (const std::filesystem::path& prerequisite : prerequisites) {
    text += " \\\n  " + EscapeDepPath(prerequisite);
  }
  text += "\n";
  return WriteWholeFile(file, text);
}

}  // namespace zav::codegen
