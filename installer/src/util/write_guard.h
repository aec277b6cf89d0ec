#pragma once

#include <filesystem>
#include <string_view>

#include "util/error_context.h"

// Where the installer writes or deletes inside a tree (the checkout): never
// outside it, and never through a symbolic link or junction below it, so
// that a linked folder (the game's, for one) is not changed through the
// tree.
namespace installer {

// The root joined with a relative path from outside input (join_checked),
// refused when a component below the root on the way to it, itself
// included, is a link.
Result<std::filesystem::path> target_below(const std::filesystem::path& root, std::string_view rel);

// The same rule for a path that is already formed (a relative one is taken
// from the current folder): it must lie inside the root and be reached
// without a link below the root.
Result<> check_target_inside(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace installer
