#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "temp_folder_fixture.h"
#include "util/child_process.h"

namespace installer {
namespace fs = std::filesystem;
}  // namespace installer

namespace installer::test {

// A fresh folder below the test temp folder, removed afterwards.
class TempDirTest : public test_support::TempFolderTest {
 protected:
  TempDirTest() : TempFolderTest("installer_") {}

  // Writes the bytes below the folder, creating parents.
  fs::path write(std::string_view rel, std::string_view bytes) const;
};

// A program built beside the test program: "tovin2-installer" or
// "installer_test_child" (".exe" added on Windows).
fs::path sibling_program(std::string_view name);

struct Captured {
  uint32_t code = 0;
  std::string out;
  std::string err;
};

// Runs the command with piped output streams and the given input.
Captured capture(ProcessCommand command, std::string_view input = {});

// Runs the sibling program with the arguments, environment and working
// folder (the test's own when none), its output captured.
Captured run_sibling(std::string_view name, std::vector<ProcessArg> args, const EnvList& env,
                     const std::optional<fs::path>& cwd);

using test_support::slurp;

// Whether the host tools (sha256sum, git, GNU patch, ...) can be run:
// natively yes, under wine no.
bool host_tools_available();

}  // namespace installer::test
