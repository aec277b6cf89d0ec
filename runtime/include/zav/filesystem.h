#pragma once

#include <cstdio>
#include <filesystem>

namespace zav::filesystem {

// Opens a host file with a C mode text ("rb", "wb", ...); null on failure.
// The caller closes the stream.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

}  // namespace zav::filesystem
