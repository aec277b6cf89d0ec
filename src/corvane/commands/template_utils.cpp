/*
 * Derives the written forms of a project name for templates and replaces files without exposing
 * partial content. The name path splits once into lower-cased words and builds the three forms
 * from that list, so they agree on where words begin. The write path fills a temporary file,
 * closes it and only then renames it over the target.
 */
#include "corvane/commands/template_utils.h"

#include <cctype>
#include <fstream>
#include <system_error>
#include <vector>

#include "codegen/log_categories.h"

namespace corvane::cli {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '-' || c == '_'; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::vector<std::string> LowerCaseWords(const std::string& name) {
  std::vector<std::string> words;
  std::string word;
  for (char c : name) {
    if (!IsSeparator(c)) {
      word += Lower(c);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it must be cleared before the next word
      // is appended.
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

ProjectNames DeriveProjectNames(const std::string& name) {
  ProjectNames names;
  for (const std::string& word : LowerCaseWords(name)) {
    if (!names.snake_case.empty()) names.snake_case += '_';
    names.snake_case += word;
    std::string pascal = word;
    // Index 0 exists because empty words are never stored. A word that starts with a digit stays
    // as it is: "2d" remains "2d".
    if (std::isalpha(static_cast<unsigned char>(pascal[0]))) pascal[0] = Upper(pascal[0]);
    names.pascal_case += pascal;
    for (char c : word) names.upper_case += Upper(c);
  }
  return names;
}

nlohmann::json ProjectNamesJson(const ProjectNames& names) {
  return nlohmann::json{{"snake_case", names.snake_case},
                        {"pascal_case", names.pascal_case},
                        {"upper_case", names.upper_case}};
}

bool write_file_atomic(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::path tmp = path;
  // The temporary file sits in the target's folder, which keeps the rename inside one directory;
  // "a.cmake" goes through "a.cmake.tmp".
  tmp += ".tmp";
  std::error_code ignored;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      CORE_LOG_ERROR("Failed to open tmp file for write: {}", tmp.string());
      return false;
    }
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a write error that only shows when the
    // bytes reach the disk fails the call instead of renaming a truncated
    // file over the target.
    out.close();
    if (!out) {
      std::filesystem::remove(tmp, ignored);
      CORE_LOG_ERROR("Failed while writing tmp file: {}", tmp.string());
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(tmp, path, error);
  if (error) {
    std::filesystem::remove(tmp, ignored);
    CORE_LOG_ERROR("Failed to rename {} to {}: {}", tmp.string(), path.string(), error.message());
    return false;
  }
  return true;
}

}  // namespace corvane::cli
