#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Git blob ids: the SHA-1 of "blob {length}\0" and the content, as 40
// lower-case hexadecimal digits, the id git and GitHub give a file.
namespace installer {

std::string git_blob_id(std::string_view content);

// Nothing when the file cannot be read.
std::optional<std::string> file_blob_id(const std::filesystem::path& path);

// Whether the file holds the blob, also when it differs only by CR LF line
// ends where the blob has LF (the update writes scripts that way).
bool file_matches_blob(const std::filesystem::path& path, std::string_view blob_id);

}  // namespace installer
