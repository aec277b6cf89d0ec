#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "main/options.h"

// Support for the tests of the game checks and the disc images.
namespace installer::test {

namespace fs = std::filesystem;

// Writes the disc image that the description text describes (see
// tools/xdvdfs_image/FORMAT.md); a bad description fails the test.
fs::path make_image(const fs::path& path, std::string_view description);

// A committed description from tests/installer/iso/images.
std::string image_description(std::string_view name);

// A context for the checkout at root with a manifest holding only what the
// game functions read.
InstallerContext game_context(const fs::path& root, GameInfo game = {}, InstallerOptions options = {});

// Whether the tests run under wine, which makes no junctions or symbolic
// links.
bool running_under_wine();

// Makes `link` a symbolic link to the folder; false where the system
// cannot (wine).
bool make_folder_symlink(const fs::path& target, const fs::path& link);

// What the installer printed to standard output while `action` ran.
template <typename F>
std::string printed(F&& action) {
  ::testing::internal::CaptureStdout();
  action();
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace installer::test
