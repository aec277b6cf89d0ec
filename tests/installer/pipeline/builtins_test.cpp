/*
 * Runs the built-in file commands by name, with text arguments as a manifest would give them, and
 * checks the files they leave and the exact errors. The number parser behind carve's offset and
 * length is tested first, on its own. The Builtins tests work in a temporary folder, which they
 * also pass as the root, except the last one: it uses a folder below as root to tell paths beside
 * the tree from links inside it.
 */
#include <gtest/gtest.h>

#include "pipeline/builtins.h"
#include "test_support.h"
#include "util/text.h"

namespace installer {
namespace {

using test::slurp;

TEST(ParseNumber, DecimalAndHexadecimal) {
  // The prefix is taken off before the sign is read, so "0x+10" is 16 while "+0x10" is refused
  // below. Leading zeros do not mean octal: "007" is 7. The largest value accepted is the full
  // 64-bit range, in both bases.
  const std::pair<const char*, uint64_t> good[] = {
      {"0", 0},        {"42", 42},   {"+42", 42}, {"0x1f", 31}, {"0X1F", 31},
      {"0x+10", 16},   {"007", 7},   {"0xffffffffffffffff", ~uint64_t{0}},
      {"18446744073709551615", ~uint64_t{0}},
  };
  for (const auto& [text, value] : good) EXPECT_EQ(parse_number(text).value(), value) << text;

  // Nothing left to read counts as empty, so "0x" gives the same reason as "", but a lone sign is
  // an invalid digit. A minus is refused even before zero. The last two are one above the 64-bit
  // maximum.
  const std::pair<const char*, const char*> bad[] = {
      {"", "cannot parse integer from empty string"},
      {"0x", "cannot parse integer from empty string"},
      {"+", "invalid digit found in string"},
      {"0x+", "invalid digit found in string"},
      {"-1", "invalid digit found in string"},
      {"-0", "invalid digit found in string"},
      {" 42", "invalid digit found in string"},
      {"4_2", "invalid digit found in string"},
      {"+0x10", "invalid digit found in string"},
      {"0xg", "invalid digit found in string"},
      {"18446744073709551616", "number too large to fit in target type"},
      {"0x10000000000000000", "number too large to fit in target type"},
  };
  for (const auto& [text, reason] : bad) {
    EXPECT_EQ(parse_number(text).error(), "bad number '" + std::string(text) + "': " + reason);
  }
}

class Builtins : public test::TempDirTest {
 protected:
  // Turns a path relative to the temporary folder into the full text form that the commands and
  // their messages use.
  std::string in(std::string_view rel) const { return path_text(dir / text_path(rel)); }
};

TEST_F(Builtins, CarveCutsARangeAndRefusesOnePastTheEnd) {
  write("src.bin", "0123456789abcdef");
  // Offset and length can mix bases: 6 bytes from offset 4 are "456789". The folder out does not
  // exist yet and is made by the command.
  ASSERT_TRUE(run_builtin("carve", {in("src.bin"), "0x4", "6", in("out/part.bin")}, dir).has_value());
  EXPECT_EQ(slurp(dir / "out" / "part.bin"), "456789");
  // Offset 16 is exactly the end of the file; with length 0 that is still in range and makes an
  // empty file.
  ASSERT_TRUE(run_builtin("carve", {in("src.bin"), "0x10", "0x0", in("empty.bin")}, dir).has_value());
  EXPECT_EQ(slurp(dir / "empty.bin"), "");
  ASSERT_TRUE(run_builtin("carve", {in("src.bin"), "0", "16", in("whole.bin")}, dir).has_value());
  EXPECT_EQ(slurp(dir / "whole.bin"), "0123456789abcdef");

  EXPECT_EQ(run_builtin("carve", {in("src.bin"), "0x10", "0x1", in("x.bin")}, dir).error(),
            "carve 0x10+0x1 is past the end of " + in("src.bin") + " (16 bytes)");
  // Added in 64 bits, 1 and the largest value wrap round to 0, so a plain check of the sum against
  // the file size would let this through.
  EXPECT_EQ(run_builtin("carve", {in("src.bin"), "1", "0xffffffffffffffff", in("x.bin")}, dir).error(),
            "carve 0x1+0xffffffffffffffff is past the end of " + in("src.bin") + " (16 bytes)");
  EXPECT_EQ(run_builtin("carve", {in("src.bin"), "x", "1", in("x.bin")}, dir).error(),
            "bad number 'x': invalid digit found in string");
  EXPECT_EQ(run_builtin("carve", {in("src.bin"), "1", "", in("x.bin")}, dir).error(),
            "bad number '': cannot parse integer from empty string");
  const std::string missing = run_builtin("carve", {in("none.bin"), "0", "0", in("x.bin")}, dir).error();
  EXPECT_TRUE(missing.starts_with("reading " + in("none.bin") + ": ")) << missing;
  // The failed calls above share this output name, so a refusal must come before the output is
  // created.
  EXPECT_FALSE(fs::exists(dir / "x.bin"));
}

TEST_F(Builtins, CopyAndCopyIfMissing) {
  write("a.txt", "new");
  ASSERT_TRUE(run_builtin("copy", {in("a.txt"), in("deep/er/b.txt")}, dir).has_value());
  EXPECT_EQ(slurp(dir / "deep/er/b.txt"), "new");

  write("kept.txt", "old");
  fs::create_directories(dir / "folder");
  ASSERT_TRUE(run_builtin("copy-if-missing", {in("a.txt"), in("kept.txt")}, dir).has_value());
  // A folder at the destination counts as existing: the command succeeds and puts nothing into it.
  ASSERT_TRUE(run_builtin("copy-if-missing", {in("a.txt"), in("folder")}, dir).has_value());
  ASSERT_TRUE(run_builtin("copy-if-missing", {in("a.txt"), in("fresh.txt")}, dir).has_value());
  EXPECT_EQ(slurp(dir / "kept.txt"), "old");
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
  EXPECT_EQ(slurp(dir / "fresh.txt"), "new");

  const std::string error = run_builtin("copy", {in("none.txt"), in("c.txt")}, dir).error();
  EXPECT_TRUE(error.starts_with("copying " + in("none.txt") + " -> " + in("c.txt") + ": ")) << error;
}

TEST_F(Builtins, NamesAndArgumentCounts) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"copy", {"a"}},
      {"copy-if-missing", {"a", "b", "c"}},
      {"carve", {"a", "0", "1"}},
  };
  const char* errors[] = {"copy takes [src, dst]", "copy-if-missing takes [src, dst]",
                          "carve takes [src, offset, length, dst]"};
  // The arguments name no real files, so these errors must come from the count check, before any
  // file is opened.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(run_builtin(cases[i].first, cases[i].second, dir).error(), errors[i]);
  }
  // Names are matched with their case, and the message lists the known ones.
  EXPECT_EQ(run_builtin("Copy", {"a", "b"}, dir).error(),
            "unknown builtin 'Copy' (known: carve, copy, copy-if-missing)");
}

TEST_F(Builtins, WriteWhereTheirArgumentsSayButNotThroughALinkBelowTheRoot) {
  const fs::path root = dir / "root";
  fs::create_directories(root);
  write("src.bin", "0123");
  // The arguments are the manifest's: a destination beside the tree is
  // theirs to name.
  EXPECT_TRUE(run_builtin("carve", {in("src.bin"), "0", "1", in("outside.bin")}, root).has_value());
  EXPECT_EQ(slurp(dir / "outside.bin"), "0");
  std::error_code ec;
  fs::create_directories(dir / "game");
  fs::create_directory_symlink(dir / "game", root / "game", ec);
  // Creating links can need a special right on some systems; the checks before this point have
  // then already run.
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  // The text of the path lies below the root, but the link leads to a folder outside it. The copy
  // must therefore look at the real folders on the way, not just at how the path begins.
  EXPECT_TRUE(run_builtin("copy", {in("src.bin"), path_text(root / "game" / "x.bin")}, root)
                  .error()
                  .starts_with("refusing to change "));
  EXPECT_FALSE(fs::exists(dir / "game" / "x.bin"));
  // Keeping an existing file there writes nothing, so it is no refusal.
  write("game/kept.bin", "old");
  EXPECT_TRUE(run_builtin("copy-if-missing", {in("src.bin"), path_text(root / "game" / "kept.bin")}, root));
  EXPECT_EQ(slurp(dir / "game" / "kept.bin"), "old");
}

}  // namespace
}  // namespace installer
