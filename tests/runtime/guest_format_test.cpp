// The guest's printf-style texts (DbgPrint) over guest memory and argument
// registers.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imports/guest_format.h"

namespace zav::imports {
namespace {

// Arguments are whole 64-bit registers, taken in order by conversions and by each '*'.
struct FormatCase {
  std::string format;
  std::vector<uint64_t> arguments;
  std::string expected;
};

TEST(GuestFormat, FillsTheConversionsFromTheArgumentRegisters) {
  // Guest memory with two strings: "abcdef" at 0x10, "" at 0x20.
  std::vector<uint8_t> memory(0x40, 0);
  // Only the six letters are copied; the zeroed memory supplies the terminator at 0x16 and the
  // empty string at 0x20.
  std::memcpy(memory.data() + 0x10, "abcdef", 6);
  // Each conversion cuts the register to its own width: %hd sees 0x8000 of 0x18000, which is
  // -32768, and %ld is 32 bits wide, so 0xFFFFFFFF is -1. The unknown %q is copied and takes no
  // argument, leaving the 3 for %d. Conversions without an argument left stay as text.
  const std::vector<FormatCase> cases = {
      {"plain text\n", {}, "plain text\n"},
      {"%d %i %u", {0xFFFFFFFFu, 0x1234567800000005u, 0xFFFFFFFFu}, "-1 5 4294967295"},
      {"%5d|%-5d|%05d|%+d", {42, 42, 42, 42}, "   42|42   |00042|+42"},
      {"%x %X %#x %o", {255, 255, 255, 8}, "ff FF 0xff 10"},
      {"%hd %hhu %lld %I64x %ld", {0x18000, 0x1FF, 0xFFFFFFFFFFFFFFFEu, 0x123456789u, 0xFFFFFFFFu},
       "-32768 255 -2 123456789 -1"},
      {"[%c%c]", {'o', 0x16B}, "[ok]"},
      {"%s|%.3s|%8s|%s|%s", {0x10, 0x10, 0x10, 0x20, 0}, "abcdef|abc|  abcdef||(null)"},
      {"%p", {0x82010000u}, "82010000"},
      {"%*d|%.*s", {6, 7, 2, 0x10}, "     7|ab"},
      {"100%% %q %d", {3}, "100% %q 3"},
      {"%d %d %s", {1}, "1 %d %s"},
      {"ends with %", {}, "ends with %"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatGuestText(memory.data(), c.format, c.arguments), c.expected) << c.format;
  }
}

TEST(GuestFormat, GuestStringsEndAtTheirZeroOrTheLimit) {
  std::vector<uint8_t> memory(0x20, 'x');
  memory[0x1F] = 0;
  // Bytes 0x18 to 0x1E are seven letters before the zero at 0x1F.
  EXPECT_EQ(ReadGuestString(memory.data(), 0x18), "xxxxxxx");
  EXPECT_EQ(ReadGuestString(memory.data(), 0x00, 4), "xxxx");
  EXPECT_EQ(ReadGuestString(memory.data(), 0x1F), "");
}

}  // namespace
}  // namespace zav::imports
