/*
 * Picks the largest unit that fits the byte count and prints the quotient with one decimal.
 */
#include "util/format_size.h"

#include <charconv>

namespace installer {

std::string format_size(uint64_t bytes) {
  struct Unit {
    uint64_t size;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{1073741824, "GB"}, {1048576, "MB"}, {1024, "KB"}};
  // The unit is chosen before rounding: 1536 gives "1.5 KB", but 1048575 is still below the MB
  // size and gives "1024.0 KB".
  for (const Unit& unit : kUnits) {
    if (bytes < unit.size) continue;
    // to_chars rounds exactly: to the nearest, an exact half to even.
    char text[64];
    const double quotient = static_cast<double>(bytes) / static_cast<double>(unit.size);
    const auto end = std::to_chars(text, text + sizeof text, quotient, std::chars_format::fixed, 1).ptr;
    return std::string(text, end) + " " + unit.name;
  }
  return std::to_string(bytes) + " B";
}

}  // namespace installer
