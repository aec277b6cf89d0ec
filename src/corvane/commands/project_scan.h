#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The generated CMake glue of a project and the scan of its sources for
// includes of generated headers that codegen no longer writes.
namespace corvane::cli {

// One #include of a removed generated header.
struct StaleInclude {
  std::filesystem::path file;
  std::uint64_t line = 0;  // counting from 1
  std::string message;     // "stale include: <the include as written>"
  std::string hint;
};

// The text of generated/corvane.cmake for the project.
std::string RenderGeneratedGlue(std::string_view project_name, std::string_view sdk_version,
                                std::string_view entrypoint_out_dir);

// Renders the glue and writes <project_dir>/generated/corvane.cmake unless
// it already holds exactly that text. True when the file was written; a
// failed write is logged and gives false.
bool RefreshGeneratedGlue(const std::filesystem::path& project_dir, std::string_view project_name,
                          std::string_view sdk_version, std::string_view entrypoint_out_dir);

// The whole file, bytes as stored; empty when it cannot be opened.
std::string ReadFileToString(const std::filesystem::path& path);

// Every include line of a C or C++ source below `source_dir` whose header's
// base name is one of `removed_names` (ASCII case ignored on both sides),
// sorted by file, then line. No findings when the folder does not exist.
std::vector<StaleInclude> FindStaleIncludes(const std::filesystem::path& source_dir,
                                            const std::unordered_set<std::string>& removed_names);

}  // namespace corvane::cli
