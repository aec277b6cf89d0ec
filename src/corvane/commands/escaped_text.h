#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Texts made safe for the language of the file they are written into.
namespace corvane::cli {

// The contents of a TOML basic string (between double quotes) that reads
// back as `text`: \b \t \n \f \r \" and \\ for their bytes, \uXXXX for the
// other control bytes and DEL; every other byte, UTF-8 included, unchanged.
std::string EscapeTomlString(std::string_view text);

// A copy of `data` with every string inside it, at any depth, passed
// through `escape`; object keys and other values stay as they are.
nlohmann::json EscapeDataStrings(const nlohmann::json& data,
                                 std::string (*escape)(std::string_view));

}  // namespace corvane::cli
