#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "main/options.h"
#include "toolchain/python_discovery.h"
#include "util/error_context.h"

namespace installer {

// Finds Python for the pipeline steps and makes the checkout's private
// environment .installer/venv with the manifest's requirement files and
// packages; returns the environment's interpreter. Prints a "Python"
// heading and its progress.
Result<std::filesystem::path> setup_python(const InstallerContext& context);

// Creates the environment when its interpreter is missing and runs pip
// when the stamp file .installer-deps does not hold deps_stamp of what is
// wanted. An environment made by an earlier run, or by anyone else, is
// used as it is, but when its stamp does not match every package is
// installed afresh (--force-reinstall), so that nothing it already held
// counts as installed.
Result<std::filesystem::path> create_venv(const FoundPython& python, const std::filesystem::path& folder,
                                          const std::vector<std::filesystem::path>& requirements,
                                          const std::vector<std::string>& packages);

// The SHA-256 (hex) of the requirement files' texts, one after the other
// (an unreadable file counts as empty), followed by the packages joined
// with single spaces.
std::string deps_stamp(const std::vector<std::filesystem::path>& requirements,
                       const std::vector<std::string>& packages);

}  // namespace installer
