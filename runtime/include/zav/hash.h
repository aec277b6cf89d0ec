#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zav {

// 128-bit XXH3 digests as 32 lower-case hexadecimal digits.
std::string hash_bytes(std::string_view bytes);

// The digest of a file's bytes; empty when the path is not a readable
// regular file (a folder included).
std::string hash_file(const std::filesystem::path& path);

}  // namespace zav
