#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "toml/manifest.h"
#include "util/error_context.h"

// Which paths of the published tree the update may touch, and how it
// reaches them in the checkout.
namespace installer {

// Paths the update neither installs nor removes: the repository's own
// folders, the install state, the game folder link, the running programs,
// the build folder and the generated sources.
bool update_skips_path(const PortManifest& manifest, std::string_view install_path);

// A path that must never reach the disk: an empty, "." or ".." component,
// a backslash, a colon, a control character or line end, a Windows device
// name, a name ending in a dot or a blank (Windows drops them, so the name
// would alias another), or a Windows short name (such as GITHUB~1), which
// could alias a folder the update leaves alone.
bool has_unsafe_component(std::string_view path);

// The checkout root joined with a safe install path, refused when a folder
// on the way below the root is a link or junction, so that nothing is
// written or deleted through one (the game folder link, for one).
Result<std::filesystem::path> checkout_target(const std::filesystem::path& root, std::string_view install_path);

}  // namespace installer
