#pragma once

#include <cstdio>

namespace zav::platform::console {

// Whether the stream is attached to a terminal.
bool is_tty(std::FILE* stream);

// Makes the console show UTF-8 output. Terminals elsewhere than on Windows
// already do; there it has nothing to change and returns true.
bool set_utf8_output_codepage();

// Turns on escape-sequence processing for the stream's console (Windows);
// terminals elsewhere process them already. False when it cannot be done.
bool enable_ansi_escapes(std::FILE* stream);

}  // namespace zav::platform::console
