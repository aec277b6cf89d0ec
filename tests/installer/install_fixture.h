#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"
#include "util/child_process.h"

// A machine for the install flow and the doctor made of stand-ins: a
// Visual Studio whose locator, developer script and tools lie below a test
// folder, a Python interpreter, and a game folder; and the installer
// program run against them.
namespace installer::test {

struct StandInVisualStudio {
  fs::path program_files;  // what ProgramFiles(x86) names
  fs::path installation;   // the folder the locator reports
  fs::path llvm;           // its LLVM folder (clang, clang++)
  fs::path cmake;          // its cmake
  fs::path ninja;          // its ninja
  EnvList env;             // the settings that point the installer at it
};

// The locator, a developer script that leaves the environment as it is,
// the four tools and a cmake stand-in that answers by the rules (see
// helper/stand_in_tool.cpp). Without `with_tools`, only the locator and
// the script.
StandInVisualStudio stand_in_visual_studio(const fs::path& folder, std::string_view cmake_rules,
                                           bool with_tools = true);

// A Python 3.12 stand-in that makes environments of its own kind (whose pip
// does nothing); its path.
fs::path stand_in_python(const fs::path& folder);

// A game folder: default.xex with an XEX2 header of this title and media,
// and a data folder holding source.txt with the text.
fs::path make_game(const fs::path& folder, uint32_t title_id, uint32_t media_id, std::string_view source_text);

// Runs the installer program with the arguments in the folder, the
// settings over the test's environment; the standard input is empty.
Captured run_installer(std::vector<ProcessArg> args, const fs::path& cwd, const EnvList& env);

}  // namespace installer::test
