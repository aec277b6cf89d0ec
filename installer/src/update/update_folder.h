#pragma once

#include <filesystem>

// The update's own folder, .installer/update below the checkout root,
// which holds the downloads and the unpacked zip while an update runs.
namespace installer {

std::filesystem::path update_folder(const std::filesystem::path& root);

// Deletes the folder with everything in it, as far as it can. Links inside
// are removed themselves; what they point to is never entered.
void remove_tree(const std::filesystem::path& folder);

}  // namespace installer
