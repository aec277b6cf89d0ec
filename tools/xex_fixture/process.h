#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zav/error.h"

namespace zav::fixture {

// Runs a program found on PATH with these arguments (no shell), its output
// and error streams going to `log`. Fails with the log's text when the
// program cannot start or exits with a status other than 0.
Expected<void> RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& log);

}  // namespace zav::fixture
