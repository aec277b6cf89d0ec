#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"
#include "util/child_process.h"

// Stand-ins for the outside programs that the tool discovery starts, and
// the discovery itself run in a child process (helper/toolchain_probe.cpp).
namespace installer::test {

// The folder joined with a path written the Windows way, as this system
// names it (Scripts\python.exe is bin/python on POSIX).
fs::path here(const fs::path& folder, std::string_view windows_rel);

// Puts a stand-in program (helper/stand_in_tool.cpp) at the Windows-named
// path below the folder, answering by the rules; returns its path.
fs::path stand_in(const fs::path& folder, std::string_view windows_rel, std::string_view rules);

// The stand-in rule that prints the text (escaped as the rules want it)
// when the arguments are the words.
std::string print_rule(std::string_view words, std::string_view text);

// The argument lines the stand-in was run with; empty when it never ran.
std::string runs_of(const fs::path& program);

// The folders as one PATH value.
std::string path_list(std::initializer_list<fs::path> folders);

// Runs the discovery probe with the settings over the test's environment.
Captured probe(std::vector<ProcessArg> args, const EnvList& env = {}, const std::optional<fs::path>& cwd = {});

// Replaces every "<name>" in the text by the value, so that expected
// outputs can name paths.
std::string with(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> values);

// Writes a pure-Python wheel tovin_sample-<version>-py3-none-any.whl into
// the folder: a package tovin_sample whose VALUE is "sample <version>".
fs::path write_sample_wheel(const fs::path& folder, std::string_view version);

}  // namespace installer::test
