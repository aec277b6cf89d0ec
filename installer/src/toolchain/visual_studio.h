#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "toolchain/toolchain.h"
#include "util/error_context.h"

namespace installer {

// Where the Visual Studio message sends the player.
inline constexpr std::string_view kVisualStudioDownloadPage =
    "https://visualstudio.microsoft.com/visual-cpp-build-tools/";

// Finds Visual Studio 2022 (or its Build Tools) through vswhere.exe,
// captures its developer environment, puts its LLVM folder in front of
// PATH and finds clang, clang++, cmake and ninja. Prints nothing; a
// failure says what to install.
Result<Toolchain> find_build_tools();

// The candidate when it is an existing file (not a folder), else the name
// looked up in the search text (or the process's PATH).
std::optional<std::filesystem::path> find_tool(std::optional<std::string_view> search, std::string_view name,
                                               const std::filesystem::path& candidate);

}  // namespace installer
