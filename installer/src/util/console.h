#pragma once

#include <string>
#include <string_view>

// The installer's console: UTF-8 text, written as UTF-16 to a Windows
// console.
namespace installer {

// Each text is written as one unit: texts of two threads never tear.
void print(std::string_view text);
void print_error(std::string_view text);

// Prints the prompt without a line end, reads one line and returns it
// cleaned (see clean_answer); empty at the end of input or on a read error.
std::string ask_line(std::string_view prompt);

// An answer without white space at both ends, then without the double
// quotes at both ends (a path dragged into a console comes quoted).
std::string clean_answer(std::string_view line);

// An empty line, then "==> " and the title.
void print_heading(std::string_view title);

}  // namespace installer
