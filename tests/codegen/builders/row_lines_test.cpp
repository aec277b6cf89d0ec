/*
 * Checks how AppendRowLine fills a table line's named placeholders from a list of values and
 * appends the result with a closing newline. The fixture's helpers pass lines through it and make
 * the register texts. Some lines are used repeatedly, because the split kept from the first use
 * must also serve later value lists.
 */
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "codegen/builders/row_builders.h"

namespace zav::codegen {
namespace {

// The row lines are constants, as in the builder tables: a line's address
// names it, and its parts are split on its first use.
constexpr std::string_view kAdd = "\t{r0}.u64 = {r1}.u64 + {r2}.u64;";
constexpr std::string_view kMask = "\t{r0}.u64 = {r1}.u32 & 0x{mask:X}; // {imm} {immu}";
// Doubled braces come out as single ones, as in fmt.
constexpr std::string_view kBraces = "\tif ({r1}.u32) {{ {r0}.u64 = 0; }}";
constexpr std::string_view kPlain = "\tctx.fpscr.disableFlushMode();";
constexpr std::string_view kUnknown = "\t{r9}.u64 = 0;";
constexpr std::string_view kUnmatched = "\t{r0.u64 = 0;";

class RowLines : public ::testing::Test {
 protected:
  // The bar in front shows that the line is appended to existing text and doesn't replace it.
  std::string line(std::string_view row, const std::vector<Named>& values) {
    std::string out = "|";
    AppendRowLine(out, row, values);
    return out;
  }

  // A register text as the builders' placeholders give one: made only when
  // a line names it.
  LazyText text(uint32_t n) {
    return {&context_, [](const BuilderContext&, uint32_t k) { return "x" + std::to_string(k); }, n};
  }

  // The lazy texts keep this object's address, so it has to outlive them.
  BuilderContext context_;
};

TEST_F(RowLines, ReplaceEachPlaceholderByItsNamedValue) {
  // The last two values, -8 and 4294967288, are the same 32 bits, signed and unsigned.
  const std::vector<Named> values = {Named("r0", text(3)), Named("r1", text(4)), Named("r2", text(5)),
                                     Named("mask", uint64_t{0xFFFFFFFFFF}), Named("imm", int32_t{-8}),
                                     Named("immu", uint32_t{4294967288u})};
  EXPECT_EQ(line(kAdd, values), "|\tx3.u64 = x4.u64 + x5.u64;\n");
  EXPECT_EQ(line(kMask, values), "|\tx3.u64 = x4.u32 & 0xFFFFFFFFFF; // -8 4294967288\n");
  EXPECT_EQ(line(kBraces, values), "|\tif (x4.u32) { x3.u64 = 0; }\n");
  EXPECT_EQ(line(kPlain, values), "|\tctx.fpscr.disableFlushMode();\n");
  // Again, from the split kept for each line.
  EXPECT_EQ(line(kAdd, values), "|\tx3.u64 = x4.u64 + x5.u64;\n");
  EXPECT_EQ(line(kBraces, values), "|\tif (x4.u32) { x3.u64 = 0; }\n");
}

TEST_F(RowLines, FindTheValuesWhateverTheirOrder) {
  const std::vector<Named> first = {Named("r0", text(1)), Named("r1", text(2)), Named("r2", text(3))};
  // With r2 in front, a position remembered from the previous call would put x30 in the place of
  // r0. The additional mm has no placeholder and is ignored.
  const std::vector<Named> reversed = {Named("r2", text(30)), Named("r1", text(20)), Named("r0", text(10)),
                                       Named("mm", "MM_")};
  EXPECT_EQ(line(kAdd, first), "|\tx1.u64 = x2.u64 + x3.u64;\n");
  EXPECT_EQ(line(kAdd, reversed), "|\tx10.u64 = x20.u64 + x30.u64;\n");
  EXPECT_EQ(line(kAdd, first), "|\tx1.u64 = x2.u64 + x3.u64;\n");
}

TEST_F(RowLines, RefuseLinesTheyCannotFill) {
  const std::vector<Named> values = {Named("r0", text(1)), Named("mask", uint64_t{1})};
  EXPECT_THROW(line(kUnknown, values), fmt::format_error);
  EXPECT_THROW(line(kUnmatched, values), fmt::format_error);
  EXPECT_THROW(line(kAdd, values), fmt::format_error) << "r1 has no value";
  // The mask is accepted with an upper-case X and refused with a lower-case one.
  static constexpr std::string_view kOtherSpec = "\t{mask:x};";
  EXPECT_THROW(line(kOtherSpec, values), fmt::format_error);
}

}  // namespace
}  // namespace zav::codegen
