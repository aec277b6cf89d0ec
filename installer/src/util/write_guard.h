#pragma once

#include <filesystem>
#include <string_view>

#include "util/error_context.h"

// Where the installer writes or deletes inside a tree (the checkout): never
// through a symbolic link or junction below it, so that a linked folder
// (the game's, for one) is not changed through the tree.
namespace installer {

// The root joined with a relative path from outside input (join_checked),
// refused when a component below the root on the way to it, itself
// included, is a link.
Result<std::filesystem::path> target_below(const std::filesystem::path& root, std::string_view rel);

// The same rule for a path that is already formed (a relative one is taken
// from the current folder): when it lies inside the root, no component
// below the root on the way to it may be a link. A path outside the root
// is the caller's to choose.
Result<> check_write_target(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace installer
