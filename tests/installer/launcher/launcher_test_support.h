#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "temp_folder_fixture.h"

namespace launcher::test {

namespace fs = std::filesystem;

// A fresh folder below the test temp folder, removed afterwards.
class TempDirTest : public test_support::TempFolderTest {
 protected:
  TempDirTest() : TempFolderTest("launcher_") {}

  // Writes the bytes below the folder, creating parents.
  fs::path write(std::string_view rel, std::string_view bytes) const;
};

// The stand-in program built beside the tests (".exe" on Windows). Started
// as the game it records its working folder, arguments and environment in
// stand-in-game.log beside itself; started with "update" as the installer
// it records its arguments in stand-in-installer.log and prints
// STAND_IN_CHECK_OUT and STAND_IN_CHECK_ERR.
fs::path stand_in_program();

// Copies the stand-in to the path, creating folders.
void install_stand_in(const fs::path& target);

using test_support::slurp;

// The lines of a stand-in's log.
std::vector<std::string> log_lines(const fs::path& path);

// Whether the log line is the prefix followed by the folder (compared as
// the same folder on disk, whatever its spelling).
bool same_folder(const std::string& line, std::string_view prefix, const fs::path& folder);

// Sets an environment variable of this process, or removes it.
void set_env(const char* name, const char* value);
void unset_env(const char* name);

// Waits until the file exists (the stand-in writes its logs whole, by a
// rename); false on timeout.
bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace launcher::test
