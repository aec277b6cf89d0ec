#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "main/options.h"
#include "util/error_context.h"

// The commands for the port's maintainers: make-patches rebuilds the
// patch set from a development tree, export copies the publishable tree,
// package writes the one-file setup program.
namespace installer {

Result<> make_patches_command(const InstallerContext& context);
Result<> export_command(const InstallerContext& context);
Result<> package_command(const InstallerContext& context);

// The folder of the running program; "no exe folder" when its path has
// none.
Result<std::filesystem::path> exe_folder(const std::optional<std::filesystem::path>& parent);

// The text before the first "/" and the text after it; nothing without a
// "/".
std::optional<std::pair<std::string, std::string>> split_first_component(std::string_view text);

}  // namespace installer
