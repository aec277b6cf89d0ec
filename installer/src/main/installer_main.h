#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "util/error_context.h"
#include "main/options.h"

namespace installer {

// The program: parses the arguments (those after the program name), runs
// the command and returns the exit status: 0 on success, 1 after
// "ERROR: ", 2 after a command-line "error: ". An interactive start waits
// for Enter before it returns (not after a command-line error).
int installer_main(const std::vector<std::string>& args);

// Everything after parsing: help, extract-iso, or the checkout, its
// manifest and the command.
Result<> run_command(InstallerOptions options);

// Whether folder/installer/tovin2-installer.toml is a regular file.
bool is_checkout_root(const std::filesystem::path& folder);

// --root when given; else the current folder or the program's file and up
// to seven of their ancestors.
Result<std::filesystem::path> find_checkout_root(const InstallerOptions& options);

}  // namespace installer
