#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/error_context.h"

// The built-in actions a pipeline step can name instead of a command:
// carve, copy and copy-if-missing.
namespace installer {

// Decimal, or hexadecimal after "0x"/"0X"; one leading "+" allowed (after
// the prefix), nothing else. "bad number '{}': {}".
Result<uint64_t> parse_number(std::string_view text);

// Writes bytes offset .. offset+length-1 of the source to the destination.
Result<> builtin_carve(const std::filesystem::path& source, uint64_t offset, uint64_t length,
                       const std::filesystem::path& destination);

// Runs the built-in `name` with its expanded arguments. What it writes
// inside `root` is never reached through a link (see check_write_target).
Result<> run_builtin(std::string_view name, const std::vector<std::string>& args, const std::filesystem::path& root);

}  // namespace installer
