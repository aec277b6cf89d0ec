/*
 * Compares the line writer with fmt itself: the same format and arguments go to both, and the
 * results must match character for character, with a newline added. The line starts with some text
 * already in it, so a writer that overwrote its output instead of appending would fail. The last
 * test covers emitPieces, which takes the pieces directly without a format string.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "codegen/builders/context.h"
#include "codegen/builders/line_format.h"

namespace zav::codegen {
namespace {

// A value that writes its own text.
struct Word {
  // A view that owns nothing, so the characters must outlive the Word; the tests pass literals.
  std::string_view text;
  void appendTo(std::string& out) const { out += text; }
};

// AppendLine writes what fmt::format writes, then a newline, whatever path
// a field takes: the common ones written directly, the rest through fmt.
#define EXPECT_LIKE_FMT(...)                                     \
  do {                                                           \
    const std::string expected = fmt::format(__VA_ARGS__) + "\n"; \
    std::string line = "before|";                                \
    line_format::AppendLine(line, __VA_ARGS__);                  \
    EXPECT_EQ(line, "before|" + expected);                       \
  } while (false)

TEST(LineFormat, WritesWhatFmtWrites) {
  const std::string text = "ctx.r3";
  const std::string_view view = "u64";
  EXPECT_LIKE_FMT("\treturn;");
  EXPECT_LIKE_FMT("\t{{ auto old_lr = ctx.lr; }}");
  EXPECT_LIKE_FMT("\t{}.{} = {}({});", text, view, "ZAV_LOAD_U32", std::string("ctx.r1.u32 + -8"));
  EXPECT_LIKE_FMT("\tgoto loc_{:X};", uint32_t{0x8201ABCD});
  EXPECT_LIKE_FMT("\tZAV_FATAL(\"from 0x{:08X} to 0x{:08X}\");", uint32_t{0x1234}, uint32_t{0xFFFFFFFF});
  EXPECT_LIKE_FMT("{:x} {:X} {:04x} {:016X}", 0xBEEFu, uint64_t{0xBEEF}, 7, uint64_t{1} << 60);
  // The lowest int32_t is written as a subtraction because 2147483648 does not fit in an int
  // before it is negated.
  EXPECT_LIKE_FMT("{} {} {} {}", int32_t{-2147483647 - 1}, uint32_t{0}, int64_t{-5}, uint64_t{~0ull});
  // A plain char prints as a character, but the signed and unsigned char types print as numbers,
  // here 200 and -3.
  EXPECT_LIKE_FMT("{} {} {}", 'c', static_cast<unsigned char>(200), static_cast<signed char>(-3));
  EXPECT_LIKE_FMT("{0}.{1} = {0}.{1};", text, view);
  EXPECT_LIKE_FMT("{1}{0}{1}", 1, 2);
  EXPECT_LIKE_FMT("\tctx.{} = {};", Word{"r14"}, Word{"r15"});
}

TEST(LineFormat, LeavesOtherFieldsToFmt) {
  // fmt writes a sign and magnitude, not two's complement: -255 gives -FF, and -1 padded to eight
  // gives -0000001.
  EXPECT_LIKE_FMT("{:X} {:08x} {:#x}", -255, -1, 255);  // negative hexadecimal, the alternate form
  EXPECT_LIKE_FMT("{} {}", true, false);
  EXPECT_LIKE_FMT("{:>8}|{:<5}|{:^7}", std::string("ab"), 12, std::string_view("mid"));
  // The inner field takes its width from the next argument, so "ab" gets four leading spaces.
  EXPECT_LIKE_FMT("{:>{}}|", std::string("ab"), 6);  // a spec that nests a field
  EXPECT_LIKE_FMT("{:.3} {}", 1.5, 0.25);
  EXPECT_LIKE_FMT("{:>6}", Word{"r3"});
}

TEST(LineFormat, PiecesWriteWhatTheFormatWould) {
  std::string out;
  // Only the output string is set, which is enough for emitPieces.
  BuilderContext c{&out};
  c.emitPieces('\t', std::string_view("ctx.r3"), ".s64 = ", int32_t{-32768}, ';');
  c.emitPieces("\tctx.lr = 0x", Hex{0x82010004}, ';');
  // Hex zero must still write one digit, and 4000000000 exceeds the int32_t range, so it must
  // print as unsigned.
  c.emitPieces("\tgoto loc_", Hex{0}, ';', uint32_t{4000000000u}, Word{" end"});
  EXPECT_EQ(out, fmt::format("\t{}.s64 = {};\n\tctx.lr = 0x{:X};\n\tgoto loc_{:X};{}{}\n", "ctx.r3", -32768,
                             0x82010004u, 0u, 4000000000u, " end"));
}

}  // namespace
}  // namespace zav::codegen
