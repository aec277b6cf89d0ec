/*
 * Carries out the file actions that a pipeline step can name directly. run_builtin checks the
 * number of arguments and passes them on, and the action helpers turn the strings into paths and
 * numbers and check the write target before any data is written. Failures come back as text and
 * nothing is thrown on purpose.
 */
#include "pipeline/builtins.h"

#include <cstdio>

#include "platform/platform.h"
#include "util/console.h"
#include "util/files.h"
#include "util/text.h"
#include "util/write_guard.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

std::string hex(uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

Result<uint64_t> parse_hex(std::string_view digits) {
  if (digits.empty()) return std::unexpected("cannot parse integer from empty string");
  // The sign follows the prefix, so "0x+1F" is 31, while a lone "0x+" fails in the next test.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::unexpected("invalid digit found in string");
  uint64_t value = 0;
  for (const char c : digits) {
    const char lower = ascii_lower(c);
    uint64_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint64_t>(c - '0');
    } else if (lower >= 'a' && lower <= 'f') {
      digit = static_cast<uint64_t>(lower - 'a' + 10);
    } else {
      return std::unexpected("invalid digit found in string");
    }
    // Checked before multiplying: a value above 2^60 - 1 would lose its top bits when shifted by
    // one digit. Sixteen F digits still fit, a seventeenth is refused.
    if (value > (~uint64_t{0} >> 4)) return std::unexpected("number too large to fit in target type");
    value = value * 16 + digit;
  }
  return value;
}

// Reads args[0] and args[1] unchecked, so the caller must have made sure that there are two.
Result<> copy_action(const std::vector<std::string>& args, const fs::path& root, bool keep_existing) {
  const fs::path source = text_path(args[0]);
  const fs::path destination = text_path(args[1]);
  // Keeping what is there writes nothing, so only a copy is checked.
  if (keep_existing && platform::file_type(destination)) {
    print("    keeping the existing " + args[1] + "\n");
    return {};
  }
  if (auto inside = check_write_target(root, destination); !inside) return inside;
  return installer::copy_file(source, destination);
}

// Both numbers and the destination are checked before the source is read, so a bad argument costs
// no file access to it. Needs four arguments.
Result<> carve_action(const std::vector<std::string>& args, const fs::path& root) {
  const auto offset = parse_number(args[1]);
  if (!offset) return std::unexpected(offset.error());
  const auto length = parse_number(args[2]);
  if (!length) return std::unexpected(length.error());
  const fs::path destination = text_path(args[3]);
  if (auto inside = check_write_target(root, destination); !inside) return inside;
  return builtin_carve(text_path(args[0]), *offset, *length, destination);
}

}  // namespace

Result<uint64_t> parse_number(std::string_view text) {
  const bool hexadecimal = text.starts_with("0x") || text.starts_with("0X");
  auto value = hexadecimal ? parse_hex(text.substr(2)) : parse_unsigned(text);
  if (!value) return std::unexpected("bad number '" + std::string(text) + "': " + value.error());
  return *value;
}

// Does not check the destination against a root; carve_action does that before calling.
Result<> builtin_carve(const fs::path& source, uint64_t offset, uint64_t length, const fs::path& destination) {
  auto bytes = reading_error.wrap(platform::read_file(source), source);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  const uint64_t size = bytes->size();
  // Written as a subtraction because offset + length could wrap around. With a size of 100, offset
  // 60 and length 50 fail since 50 > 40, while offset 100 with length 0 passes and gives an empty
  // file.
  if (offset > size || length > size - offset) {
    return std::unexpected("carve " + hex(offset) + "+" + hex(length) + " is past the end of " + path_text(source) +
                           " (" + std::to_string(size) + " bytes)");
  }
  return write_file_atomic(destination, std::string_view(*bytes).substr(offset, length));
}

Result<> run_builtin(std::string_view name, const std::vector<std::string>& args, const fs::path& root) {
  if (name == "copy") {
    if (args.size() != 2) return std::unexpected("copy takes [src, dst]");
    return copy_action(args, root, false);
  }
  if (name == "copy-if-missing") {
    if (args.size() != 2) return std::unexpected("copy-if-missing takes [src, dst]");
    return copy_action(args, root, true);
  }
  if (name == "carve") {
    if (args.size() != 4) return std::unexpected("carve takes [src, offset, length, dst]");
    return carve_action(args, root);
  }
  return std::unexpected("unknown builtin '" + std::string(name) + "' (known: carve, copy, copy-if-missing)");
}

}  // namespace installer
