/*
 * Checks the line diff at three levels: the raw list of operations, the unified patch text, and
 * the patch reader that applies such text. Most patch texts go through round_trip, which makes a
 * diff with three lines of context and applies it back, so the writer and the reader are tested
 * against each other. Fixed expected strings pin the format itself, since a matching error in both
 * would pass a round trip. At the end the system's patch program applies the same kind of diffs as
 * an independent judge.
 */
#include <gtest/gtest.h>

#include "diff/diff.h"
#include "test_support.h"
#include "util/files.h"

namespace installer {
namespace {

std::string numbered_lines(int count, int changed = 0, const char* end = "\n") {
  std::string out;
  for (int i = 1; i <= count; ++i) out += (i == changed ? "changed " : "line ") + std::to_string(i) + end;
  return out;
}

// The diff, applied back to the old text, must give the new one.
UnifiedDiff round_trip(const std::string& old_text, const std::string& new_text) {
  const UnifiedDiff diff = unified_diff(old_text, new_text, "dir/file.txt", 3);
  const auto applied = apply_patch(old_text, diff.text);
  // These are expectations, not assertions, so the function can still return the diff; a failed
  // apply then shows up again as "<failed>" in the comparison below.
  EXPECT_TRUE(applied.has_value()) << diff.text << "\n-> " << (applied ? "" : applied.error());
  EXPECT_EQ(applied.value_or("<failed>"), new_text) << diff.text;
  return diff;
}

// The result has one entry for each line kept, removed or added, in patch order.
std::vector<DiffOp> ops_of(std::vector<std::string_view> a, std::vector<std::string_view> b) {
  std::vector<DiffOp> ops;
  line_diff(a, b, ops);
  return ops;
}

constexpr DiffOp S = DiffOp::Same, R = DiffOp::Removed, A = DiffOp::Added;

TEST(LineDiff, SplitLinesKeepsLineEnds) {
  EXPECT_EQ(split_lines(""), std::vector<std::string_view>{});
  // Only a line feed ends a line: a carriage return stays with its line, and a last piece without
  // a line feed still counts as one.
  EXPECT_EQ(split_lines("a\r\nb\n\nc"), (std::vector<std::string_view>{"a\r\n", "b\n", "\n", "c"}));
  EXPECT_EQ(split_lines("x\n"), std::vector<std::string_view>{"x\n"});
}

// In the first case the final "}" is common to both sides, which leaves x } y against y } x. The
// order is reversed, so no two anchors can be kept together, and the expected result keeps y
// alone.
TEST(LineDiff, UniqueLinesAnchorAndRepeatedOnesDoNot) {
  // x, "}" and y are each unique in both middles; the longest chain with
  // increasing new positions is found by patience sorting.
  EXPECT_EQ(ops_of({"x\n", "}\n", "y\n", "}\n"}, {"y\n", "}\n", "x\n", "}\n"}), (std::vector<DiffOp>{R, R, S, A, A, S}));
  // The repeated "}" of each middle is no anchor; "b" is.
  EXPECT_EQ(ops_of({"a\n", "}\n", "}\n", "b\n", "c\n"}, {"d\n", "b\n", "}\n", "}\n", "e\n"}),
            (std::vector<DiffOp>{R, R, R, A, S, R, A, A, A}));
  // Nothing unique: the Myers search.
  const std::vector<DiffOp> myers = ops_of({"a", "b", "c", "a", "b", "b", "a"}, {"c", "b", "a", "b", "a", "c"});
  // Only the counts are checked, because several shortest scripts exist. Four kept lines and three
  // removed make the 7 old ones, and four kept and two added make the 6 new ones.
  EXPECT_EQ(std::count(myers.begin(), myers.end(), S), 4);
  EXPECT_EQ(std::count(myers.begin(), myers.end(), R), 3);
  EXPECT_EQ(std::count(myers.begin(), myers.end(), A), 2);
}

TEST(LineDiff, UnrelatedMiddlesBeyondTheSearchLimitAreReplacedWhole) {
  std::string old_text, new_text;
  for (int i = 0; i < 3000; ++i) {
    // The remainder makes each line occur three times, so no line is unique and none can serve as
    // an anchor.
    old_text += "old " + std::to_string(i % 1000) + "\n";
    new_text += "new " + std::to_string(i % 1000) + "\n";
  }
  std::vector<DiffOp> ops;
  line_diff(split_lines(old_text), split_lines(new_text), ops);
  std::vector<DiffOp> expected(3000, R);
  expected.insert(expected.end(), 3000, A);
  EXPECT_EQ(ops, expected);
  EXPECT_TRUE(round_trip(old_text, new_text).text.starts_with("--- a/dir/file.txt\n+++ b/dir/file.txt\n@@ -1,3000 +1,3000 @@\n"));
}

TEST(LineDiff, LargeUnrelatedInputsStopTheSearchEarly) {
  // Distance times lines passes the work limit after a few hundred steps,
  // long before the distance limit: the memory of the search stays small.
  std::vector<std::string> old_lines, new_lines;
  for (int i = 0; i < 100000; ++i) {
    old_lines.push_back("old " + std::to_string(i % 7) + "\n");
    new_lines.push_back("new " + std::to_string(i % 7) + "\n");
  }
  // The views point into the strings above, which must stay alive and unmoved until the comparison
  // is done.
  const std::vector<std::string_view> a(old_lines.begin(), old_lines.end());
  const std::vector<std::string_view> b(new_lines.begin(), new_lines.end());
  std::vector<DiffOp> ops;
  line_diff(a, b, ops);
  ASSERT_EQ(ops.size(), 200000u);
  EXPECT_EQ(std::count(ops.begin(), ops.begin() + 100000, R), 100000);
  EXPECT_EQ(std::count(ops.begin() + 100000, ops.end(), A), 100000);
}

TEST(UnifiedDiff, EqualTextsGiveAnEmptyPatch) {
  const UnifiedDiff diff = round_trip("a\nb\n", "a\nb\n");
  EXPECT_EQ(diff.text, "");
  EXPECT_EQ(diff.hunks + diff.added + diff.removed + diff.added_bytes, 0u);
  // An empty patch has no eol line either, so the carriage return survives.
  EXPECT_EQ(apply_patch("anything\r\n", "").value(), "anything\r\n");
}

TEST(UnifiedDiff, LineEndChanges) {
  // Line ends are converted apart from the hunks. Here nothing else differs, so the patch is an
  // eol line and the two file names; in the next case only b against B is left to need a hunk.
  const UnifiedDiff to_crlf = round_trip("a\nb\n", "a\r\nb\r\n");
  EXPECT_EQ(to_crlf.text, "# eol crlf\n--- a/dir/file.txt\n+++ b/dir/file.txt\n");
  EXPECT_EQ(to_crlf.hunks, 0u);
  const UnifiedDiff to_lf = round_trip("a\r\nb\r\nc\r\n", "a\nB\nc\n");
  EXPECT_TRUE(to_lf.text.starts_with("# eol lf\n--- a/dir/file.txt\n")) << to_lf.text;
  EXPECT_EQ(to_lf.hunks, 1u);
  // A text without a line feed has no style: no eol line.
  const UnifiedDiff styleless = round_trip("one line", "one line\r\n");
  EXPECT_FALSE(styleless.text.starts_with("#")) << styleless.text;
  // The more frequent ending decides in these samples: two CRLF against one LF give crlf, and one
  // against two give lf. A lone carriage return is no line end, so the conversions below leave it
  // in place.
  EXPECT_EQ(line_end_style("a\r\nb\r\nc\n"), LineEnds::crlf);
  EXPECT_EQ(line_end_style("a\r\nb\nc\n"), LineEnds::lf);
  EXPECT_EQ(line_end_style("x"), LineEnds::none);
  EXPECT_EQ(convert_line_ends("a\r\nb\nc\rd", LineEnds::crlf), "a\r\nb\r\nc\rd");
  EXPECT_EQ(convert_line_ends("a\r\nb\nc\rd", LineEnds::lf), "a\nb\nc\rd");
}

TEST(UnifiedDiff, HunksCarryThreeLinesOfContext) {
  const UnifiedDiff middle = round_trip(numbered_lines(100), numbered_lines(100, 50));
  // The hunk starts at 50 - 3 = 47 and covers 3 + 1 + 3 = 7 lines on each side.
  EXPECT_EQ(middle.text,
            "--- a/dir/file.txt\n+++ b/dir/file.txt\n@@ -47,7 +47,7 @@\n line 47\n line 48\n line 49\n-line 50\n"
            "+changed 50\n line 51\n line 52\n line 53\n");
  EXPECT_EQ(middle.hunks, 1u);
  EXPECT_EQ(middle.added, 1u);
  EXPECT_EQ(middle.removed, 1u);
  // The added bytes include the line feed: "changed 50" is 10 bytes, plus 1.
  EXPECT_EQ(middle.added_bytes, 11u);
  EXPECT_TRUE(round_trip(numbered_lines(100), numbered_lines(100, 2)).text.find("@@ -1,5 +1,5 @@\n") != std::string::npos);
  EXPECT_TRUE(round_trip(numbered_lines(100), numbered_lines(100, 99)).text.find("@@ -96,5 +96,5 @@\n") != std::string::npos);
}

TEST(UnifiedDiff, ChangesSixLinesApartShareAHunk) {
  std::string six = numbered_lines(40);
  std::string seven = numbered_lines(40);
  // The search includes the line feed but the replacement covers only the 7 characters before it,
  // so the line keeps its end.
  for (auto* text : {&six, &seven}) text->replace(text->find("line 10\n"), 7, "LINE 10");
  six.replace(six.find("line 17\n"), 7, "LINE 17");
  seven.replace(seven.find("line 18\n"), 7, "LINE 18");
  EXPECT_EQ(round_trip(numbered_lines(40), six).hunks, 1u);
  EXPECT_EQ(round_trip(numbered_lines(40), seven).hunks, 2u);
}

TEST(UnifiedDiff, NewAndDeletedFiles) {
  EXPECT_EQ(round_trip("", "a\nb\n").text, "--- a/dir/file.txt\n+++ b/dir/file.txt\n@@ -0,0 +1,2 @@\n+a\n+b\n");
  EXPECT_EQ(round_trip("a\nb\n", "").text, "--- a/dir/file.txt\n+++ b/dir/file.txt\n@@ -1,2 +0,0 @@\n-a\n-b\n");
}

TEST(UnifiedDiff, MissingFinalLineFeed) {
  // The marker belongs to the line just before it, so it appears once for each side that lacks the
  // final line feed. In the next case only the old side does, and b is still replaced, because a
  // line's end is part of its content.
  EXPECT_EQ(round_trip("a\nb", "a\nc").text,
            "--- a/dir/file.txt\n+++ b/dir/file.txt\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
            "\\ No newline at end of file\n");
  EXPECT_EQ(round_trip("a\nb", "a\nb\n").text,
            "--- a/dir/file.txt\n+++ b/dir/file.txt\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n");
  round_trip("x", "");
  round_trip("", "x");
  round_trip("a\nb\nc", "a\nB\nc");
}

// One patch that must be refused for the old text, with the exact message expected.
struct PatchFault {
  const char* old_text;
  const char* patch;
  const char* error;
};

TEST(ApplyPatch, FaultsAreReportedAndNothingIsApplied) {
  const PatchFault cases[] = {
      {"a\nb\n", "@@ -1,1 +1,1 @@\n-x\n+y\n", "context mismatch at line 1 (hunk at 1)"},
      {"a\nb\n", "@@ -2,2 +2,2 @@\n b\n-c\n+d\n", "context mismatch at line 3 (hunk at 2)"},
      {"a\nb\nc\n", "@@ -3 +3 @@\n-c\n+C\n@@ -1 +1 @@\n-a\n+A\n", "hunk at line 1 is out of order or past the end"},
      {"a\n", "@@ -5,1 +5,1 @@\n-a\n+b\n", "hunk at line 5 is out of order or past the end"},
      {"a\n", "@@ -0,1 +0,1 @@\n-a\n+b\n", "hunk at line 0 is out of order or past the end"},
      {"a\n", "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n+b\n", "unexpected line in patch: diff --git a/f b/f"},
      {"a\n", "index 123..456  \r\n", "unexpected line in patch: index 123..456"},
      {"a\n", "@@ -x +1 @@\n", "bad hunk header: @@ -x +1 @@"},
      {"a\n", "  @@ -1 +1\n", "unexpected line in patch:   @@ -1 +1"},
      {"a\n", "@@ -1 +1\t\n", "bad hunk header: @@ -1 +1"},
      {"a\n", "@@ 1 +1 @@\n", "bad hunk header: @@ 1 +1 @@"},
      {"a\n", "@@ -1,-1 +1 @@\n", "bad hunk header: @@ -1,-1 +1 @@"},
      {"a\n", "@@ -1,1 +1,1 @@\n*a\n", "bad line in hunk at -1"},
      {"a\n", "@@ -1,2 +1,2 @@\n a\n", "truncated hunk at -1"},
      {"a\nb\n", "@@ -1,1 +1,1 @@\n-a\n-b\n+c\n", "truncated hunk at -1"},
      {"a\n", "@@ -1,1 +1,1 @@\n-a\n+b\n\\ No newline at end of file", "unexpected line in patch: \\ No newline at end of file"},
  };
  for (const PatchFault& c : cases) {
    const auto applied = apply_patch(c.old_text, c.patch);
    ASSERT_FALSE(applied.has_value()) << c.patch;
    EXPECT_EQ(applied.error(), c.error) << c.patch;
  }
}

TEST(ApplyPatch, LenientWhereTheFormatAllows) {
  // Counts default to 1; comments and blank lines outside hunks are skipped.
  EXPECT_EQ(apply_patch("a\nb\n", "# note\n\n--- a/x\n+++ b/x\n@@ -2 +2 @@ any text\n-b\n+c\n").value(), "a\nc\n");
  EXPECT_EQ(apply_patch("a\n", "@@ -1,0 +2,1 @@\n+b\n").value(), "a\nb\n");
  // The old text is converted before the hunks are matched; otherwise "a" with a line feed would
  // not match the CRLF line.
  EXPECT_EQ(apply_patch("a\r\nb\r\n", "# eol lf\n@@ -1,1 +1,1 @@\n-a\n+A\n").value(), "A\nb\n");
  EXPECT_EQ(apply_patch("a\nb\n", "# eol crlf\n").value(), "a\r\nb\r\n");
}

class GnuPatch : public test::TempDirTest {};

TEST_F(GnuPatch, AppliesOurDiffs) {
  if (!test::host_tools_available()) GTEST_SKIP() << "no host tools here";
  // No pair switches between LF and CRLF, because the eol line is an addition that GNU patch does
  // not act on.
  const std::pair<std::string, std::string> pairs[] = {
      {numbered_lines(100), numbered_lines(100, 50)},
      {"a\nb", "a\nc"},
      {"a\nb", "a\nb\n"},
      {"a\nb\n", "a\nb"},
      {"", "new\nfile\n"},
      {numbered_lines(30), numbered_lines(30, 1) + "tail\n"},
      {"x\n}\ny\n}\n", "y\n}\nx\n}\n"},
      {numbered_lines(20, 0, "\r\n"), numbered_lines(20, 7, "\r\n")},
  };
  for (const auto& [old_text, new_text] : pairs) {
    const UnifiedDiff diff = unified_diff(old_text, new_text, "f.txt", 3);
    const fs::path original = write("f.txt", old_text);
    const fs::path patch = write("f.patch", diff.text);
    const fs::path result = dir / "out.txt";
    ProcessCommand command;
    command.program = text_path("patch");
    // --binary keeps carriage returns as they are, --batch prevents questions that would hang the
    // test, and -o writes the result to a separate file.
    command.args = {"--quiet", "--batch", "--binary", "-o", path_text(result), path_text(original), path_text(patch)};
    const auto ran = run_checked(command);
    ASSERT_TRUE(ran.has_value()) << ran.error() << "\n" << diff.text;
    EXPECT_EQ(test::slurp(result), new_text) << diff.text;
  }
}

}  // namespace
}  // namespace installer
