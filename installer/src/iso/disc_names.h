#pragma once

#include <optional>
#include <string>
#include <string_view>

// The names of disc entries, which come from the image and so from
// outside: what the listing refuses and how messages show them.
namespace installer {

// A name the file system cannot hold as one path component: not UTF-8,
// empty, "." or "..", or holding "/", "\", ":" or a character below 0x20.
bool readable_disc_name(std::string_view name);

// Why a readable name cannot be written safely on Windows: a device name
// (also with an extension), a trailing dot or space, one of <>"|?*, or a
// control character. Nothing for a safe name.
std::optional<std::string> unsafe_disc_name_reason(std::string_view name);

// The text between double quotes, backslashes and double quotes escaped
// with a backslash.
std::string quoted_name(std::string_view text);

}  // namespace installer
