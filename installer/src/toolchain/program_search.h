#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace installer {

// A program started by its bare name ("py", "python"), by full path: the
// file name with ".exe" (the bare name on POSIX) in the system's own
// folders, then in each folder of PATH. Unlike the system's own search it
// never looks in the current folder, in a relative PATH folder (which
// names the current folder too) or at or below the checkout, where the
// files came with a download or were made by a pipeline step.
std::optional<std::filesystem::path> find_program_outside(std::string_view name,
                                                          const std::filesystem::path& checkout);

}  // namespace installer
