#pragma once

#include <string>
#include <vector>

// The work of a test child program: the arguments after the program's name
// as UTF-8 text in, the exit code out. helper_main.cpp holds the entry
// point (wmain on Windows, for the UTF-16 arguments) that calls it.
int run_helper(std::vector<std::string> args);
