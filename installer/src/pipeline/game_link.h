#pragma once

#include <filesystem>
#include <string_view>

#include "util/error_context.h"

// The game folder inside a tree: a folder link (a junction on Windows) to
// wherever the player's game lies, so that the pipeline finds it at a
// fixed place.
namespace installer {

// Makes root/<link_name> lead to the game folder: nothing changes when it
// already does, an old link is replaced, a real folder or file refuses.
Result<> link_game_folder(const std::filesystem::path& root, std::string_view link_name,
                          const std::filesystem::path& game_folder);

// Removes a folder link without entering it (or a file link).
Result<> remove_link(const std::filesystem::path& path);

// Whether the two absolute paths name the same place, component by
// component.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace installer
