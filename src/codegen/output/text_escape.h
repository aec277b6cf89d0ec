#pragma once

#include <string>
#include <string_view>

// Configured texts that generated files carry, made safe for the language
// of the file they land in.
namespace zav::codegen {

// The contents of a C++ string literal that reads back as `text`: backslash
// and double quote are escaped, control bytes (and DEL) become octal
// escapes; every other byte, UTF-8 included, stays as it is.
std::string EscapeCppString(std::string_view text);

// The contents of a quoted CMake argument that reads back as `text`:
// backslash, double quote and "$" are escaped, line feed, carriage return
// and tab written as escapes, so the text also stays on one line where a
// comment carries it.
std::string EscapeCmakeString(std::string_view text);

// Whether the text is a C identifier: a letter or "_" first, then letters,
// digits or "_" (ASCII only).
bool IsIdentifier(std::string_view text);

}  // namespace zav::codegen
