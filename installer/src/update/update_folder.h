#pragma once

#include <filesystem>

// The update's own folder, .installer/update below the checkout root,
// which holds the downloads and the unpacked zip while an update runs.
namespace installer {

std::filesystem::path update_folder(const std::filesystem::path& root);

}  // namespace installer
