/*
 * Feeds texts to ParseCases and checks both outcomes. One test parses a file with two cases and
 * follows its settings into the modes, rows, memory blocks, watches and ignored fields of the
 * result. The other walks a table of malformed texts and looks for an expected fragment in each
 * error message. Line numbers in the expectations count from the first line of a text, so adding
 * or removing a line there changes them.
 */
#include <bit>

#include <gtest/gtest.h>

#include "groundtruth/case_parser.h"
#include "groundtruth/native/gt_layout.h"

namespace gt {
namespace {

constexpr std::string_view kTwoCases = R"(# comment
mode = 32

[first]
asm = <<END
	add r3, r4, r5
	blr
END
cpp = <<CODE
DEFINE_ZAV_FUNC(first) {
END
}
CODE
setup = r4=7 @0x40000000=0102
row = r5=-1 f1=1.5 v2=00010203_04050607_08090a0b_0c0d0e0f
row = r4=0x10 cr1=0xA xer=0x20000000 ctr=3 fpscr=2 @0x100=ff
watch = 0x40000010 8
ignore = xer cr6 memory

[second]
mode = 32 64
asm = <<END
	blr
END
row =
)";

TEST(CaseParser, ReadsCasesWithTheirTextsRowsAndSettings) {
  auto cases = ParseCases(kTwoCases, "two.cases");
  ASSERT_TRUE(cases) << cases.error().message;
  ASSERT_EQ(cases->size(), 2u);
  const Case& first = (*cases)[0];
  EXPECT_EQ(first.name, "first");
  EXPECT_EQ(first.source, "two.cases:4");
  EXPECT_EQ(first.modes, std::vector<Mode>{Mode::k32}) << "the file's default mode";
  EXPECT_EQ(first.assembly, "\tadd r3, r4, r5\n\tblr\n");
  EXPECT_EQ(first.cpp, "DEFINE_ZAV_FUNC(first) {\nEND\n}\n") << "only the named word ends a text";
  ASSERT_EQ(first.rows.size(), 2u);

  const CaseRow& one = first.rows[0];
  EXPECT_EQ(one.line, 15);
  EXPECT_EQ(one.input.gpr[4], 7u) << "setup applies to every row";
  EXPECT_EQ(one.input.gpr[5], ~uint64_t{0});
  EXPECT_EQ(one.input.fpr[1], std::bit_cast<uint64_t>(1.5));
  EXPECT_EQ(one.input.vr[2][0], 0x00);
  EXPECT_EQ(one.input.vr[2][15], 0x0F);
  EXPECT_EQ(one.input.gpr[1], kDefaultStack);
  EXPECT_EQ(one.input.gpr[6], DefaultState().gpr[6]) << "untouched registers keep their defaults";
  ASSERT_EQ(one.memory.size(), 1u);
  EXPECT_EQ(one.memory[0].address, 0x40000000u);
  EXPECT_EQ(one.memory[0].bytes, (std::vector<uint8_t>{1, 2}));

  const CaseRow& two = first.rows[1];
  EXPECT_EQ(two.input.gpr[4], 0x10u) << "a row overrides the setup";
  // Field cr1 is the second nibble from the top, so 0xA becomes 0xA << 24.
  EXPECT_EQ(two.input.cr, 0x0A000000u);
  EXPECT_EQ(two.input.xer, 0x20000000u);
  EXPECT_EQ(two.input.ctr, 3u);
  EXPECT_EQ(two.input.fpscr, 2u);
  // The block from setup comes first and the row's own block at 0x100 after it: rows add to the
  // setup's memory.
  ASSERT_EQ(two.memory.size(), 2u);
  EXPECT_EQ(two.memory[1].address, 0x100u);

  ASSERT_EQ(first.watches.size(), 1u);
  EXPECT_EQ(first.watches[0].address, 0x40000010u);
  EXPECT_EQ(first.watches[0].size, 8u);
  EXPECT_EQ(first.ignored, (std::vector<std::string>{"xer", "cr6", "memory"}));

  const Case& second = (*cases)[1];
  EXPECT_EQ(second.modes, (std::vector<Mode>{Mode::k32, Mode::k64}));
  EXPECT_TRUE(second.cpp.empty());
  // The setup of [first] ends with that case, so this empty row has no block.
  EXPECT_TRUE(second.rows[0].memory.empty());
}

struct BadCase {
  const char* text;
  const char* message;
};

// The place in a message depends on the error: an unclosed text is reported at the line that opens
// it (t:3), a missing row, asm or mode at the case header (t:1), a repeated name at the second
// header (t:7). The block at 0x400FFFFF is two bytes long, with the second at 0x40100000.
const BadCase kBadCases[] = {
    {"row = r3=1\n", "t:1: only mode may come before the first case"},
    {"[a]\nmode = 32\nasm = <<END\nblr\n", "t:3: no line END ends this text"},
    {"[a]\nmode = 16\n", "t:2: a mode is 32 or 64"},
    {"[a]\nmode = 32\nasm = <<E\nblr\nE\nrow = lr=4\n", "t:6: lr cannot be set"},
    {"[a]\nmode = 32\nasm = <<E\nblr\nE\nrow = r32=4\n", "t:6: unknown input 'r32'"},
    {"[a]\nmode = 32\nasm = <<E\nblr\nE\nrow = r3=12z\n", "t:6: '12z' is not a number"},
    {"[a]\nmode = 32\nasm = <<E\nblr\nE\nrow = cr=0x100000000\n", "does not fit 32 bits"},
    {"[a]\nmode = 32\nasm = <<E\nblr\nE\nrow = cr2=16\n", "cr2=16 is not 0 to 15"},
    {"[a]\nmode = 32\nasm = <<E\nblr\nE\nrow = v1=0011\n", "v1 needs 32 hex digits"},
    {"[a]\nmode = 32\nasm = <<E\nblr\nE\nrow = @0x40000000=123\n", "not an even number of hex digits"},
    {"[a]\nmode = 32\nasm = <<E\nblr\nE\nrow = @0x7000=00\n", "outside the windows of the harness"},
    {"[a]\nmode = 32\nasm = <<E\nblr\nE\nrow = @0x400FFFFF=0000\n", "outside the windows of the harness"},
    {"[a]\nmode = 32\nwatch = 0x20000000 4\n", "t:3: watched memory lies outside"},
    {"[a]\nmode = 32\nignore = r3 pc\n", "t:3: 'pc' is not a state field"},
    {"[a]\nmode = 32\nsize = 3\n", "t:3: unknown key 'size'"},
    {"[a]\nmode = 32\nasm = <<E\nblr\nE\n", "t:1: [a] has no row"},
    {"[a]\nmode = 32\nrow = r3=1\n", "t:1: [a] has no asm"},
    {"[a]\nasm = <<E\nblr\nE\nrow =\n", "t:1: [a] has no mode"},
    {"[a]\nmode = 32\nasm = <<E\nblr\nE\nrow =\n[a]\n", "t:7: case [a] appears twice"},
    {"[a b]\n", "t:1: a case name holds letters"},
};

TEST(CaseParser, RejectsMalformedFilesWithThePlace) {
  for (const BadCase& bad : kBadCases) {
    auto cases = ParseCases(bad.text, "t");
    // This must stop the test, since a text that parsed leaves no error for the next line to read.
    ASSERT_FALSE(cases) << bad.text;
    EXPECT_NE(cases.error().message.find(bad.message), std::string::npos)
        << bad.text << "\ngave: " << cases.error().message;
  }
}

}  // namespace
}  // namespace gt
