#include <algorithm>

#include <gtest/gtest.h>

#include "diff/diff.h"
#include "hash/hash.h"
#include "pipeline/patch_set.h"
#include "test_support.h"
#include "util/text.h"

namespace installer {
namespace {

using test::slurp;

class PatchSetFile : public test::TempDirTest {};

TEST_F(PatchSetFile, ReadsEntriesAndRefusesWhatItDoesNotKnow) {
  const fs::path lock = write("generated.lock",
                              "# Written by hand\r\n"
                              "   \n"
                              "xex ABCDEF01 \n"
                              "file aa bb port/gen/a file.cpp  \r\n"
                              "file - CC port/gen/new.h\n"
                              "file dd - port/gen/gone.h\n"
                              "file - - port/gen/neither.h\n"
                              "\n"
                              "xex 00ff\n");
  const auto set = read_patch_set(lock);
  ASSERT_TRUE(set.has_value()) << set.error();
  ASSERT_TRUE(set->has_value());
  EXPECT_EQ((*set)->xex, "00ff");
  const std::vector<PatchEntry>& entries = (*set)->entries;
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].path, "port/gen/a file.cpp");
  EXPECT_EQ(entries[0].base, "aa");
  EXPECT_EQ(entries[0].final, "bb");
  EXPECT_EQ(entries[1].base, std::nullopt);
  EXPECT_EQ(entries[1].final, "CC");  // hashes of entries are taken unchanged
  EXPECT_EQ(entries[2].final, std::nullopt);
  EXPECT_FALSE(entries[3].base || entries[3].final);
  EXPECT_EQ(read_patch_set(write("upper.lock", "xex AbC\n"))->value().xex, "abc");

  EXPECT_EQ(read_patch_set(dir / "missing.lock").value(), std::nullopt);

  const std::pair<const char*, std::string> bad[] = {
      {"# ok\nfile aa bb\n", "line 2: expected `file <base> <final> <path>`"},
      {"file aa\n", "line 1: expected `file <base> <final> <path>`"},
      {"  # indented comment\n", "line 1: unknown entry"},
      {"xex\n", "line 1: unknown entry"},
      {"file \n", "line 1: unknown entry"},
      {"files a b c\n", "line 1: unknown entry"},
      {"\n\nfile a b ../outside.cpp\n", "line 3: refusing the path '../outside.cpp': '..' component"},
      {"file a b port/C:/x\n", "line 1: refusing the path 'port/C:/x': colon or drive prefix"},
      {"file a b port\\x\n", "line 1: refusing the path 'port\\x': backslash"},
      {"file a b port/nul.cpp\n", "line 1: refusing the path 'port/nul.cpp': Windows device name 'nul.cpp'"},
  };
  for (const auto& [text, error] : bad) {
    const fs::path path = write("bad.lock", text);
    EXPECT_EQ(read_patch_set(path).error(), path_text(path) + " " + error) << text;
  }
  const fs::path binary = write("binary.lock", "file a b \xFF\n");
  EXPECT_EQ(read_patch_set(binary).error(), "reading " + path_text(binary) + ": stream did not contain valid UTF-8");
}

TEST_F(PatchSetFile, WritesWhatItReads) {
  const PatchSet set{{{"port/gen/a b.cpp", "aa", "bb"}, {"port/x.h", std::nullopt, "cc"}, {"y", "dd", std::nullopt}},
                     "0123"};
  const fs::path lock = dir / "installer" / "generated.lock";
  ASSERT_TRUE(write_patch_set(lock, set).has_value());
  EXPECT_EQ(slurp(lock),
            "# Written by `tovin2-installer make-patches`. Do not edit by hand.\n"
            "# file <hash the pipeline produces> <hash after the port's patches> <path>\n"
            "xex 0123\n"
            "file aa bb port/gen/a b.cpp\n"
            "file - cc port/x.h\n"
            "file dd - y\n");
  const auto back = read_patch_set(lock);
  ASSERT_TRUE(back && *back);
  ASSERT_EQ((*back)->entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*back)->entries[i].path, set.entries[i].path);
    EXPECT_EQ((*back)->entries[i].base, set.entries[i].base);
    EXPECT_EQ((*back)->entries[i].final, set.entries[i].final);
  }
  EXPECT_EQ(patch_file_path(text_path("inst"), "port/gen/a.cpp"),
            text_path("inst") / "patches" / "port" / "gen" / "a.cpp.patch");
}

// A checkout with a patch set made from pairs of (pipeline's text, port's
// text); the patch set is applied by a child driver (the test child's
// "apply-patches" mode).
class PatchSetApply : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    root = dir / "root";
    write("root/installer/tovin2-installer.toml",
          "[game]\ntitle = 'T'\n[layout]\nport = 'port'\ntoolkit = 'kit'\n[python]\n"
          "[generated]\ninclude = ['port/gen/']\nexclude = ['port/gen/**/*.bak']\nloose = ['port/gen/*.log']\n"
          "[build]\nexe = 'x'\n[launch]\nname = 'n'\n");
  }

  // Adds an entry; writes its patch when the port's text exists.
  void entry(const std::string& path, std::optional<std::string> base, std::optional<std::string> final) {
    if (final) {
      write("root/installer/patches/" + path + ".patch", unified_diff(base.value_or(""), *final, path, 3).text);
    }
    set.entries.push_back({path, base ? std::optional(sha256_hex(*base)) : std::nullopt,
                           final ? std::optional(sha256_hex(*final)) : std::nullopt});
  }

  void in_tree(const std::string& path, std::string_view text) const { write("root/" + path, text); }
  std::string tree(const std::string& path) const { return slurp(root / text_path(path)); }
  bool exists(const std::string& path) const { return fs::exists(root / text_path(path)); }

  test::Captured apply(std::vector<ProcessArg> failed_outputs = {}) const {
    EXPECT_TRUE(write_patch_set(root / "installer" / "generated.lock", set).has_value());
    ProcessCommand command;
    command.program = test::sibling_program("installer_test_child");
    command.args = {"apply-patches", path_text(root)};
    command.args.insert(command.args.end(), failed_outputs.begin(), failed_outputs.end());
    return test::capture(command);
  }

  fs::path root;
  PatchSet set;
};

TEST_F(PatchSetApply, BringsATreeToItsFinalState) {
  entry("port/gen/right.cpp", "same\n", "same\n");
  entry("port/gen/patch.cpp", "one\ntwo\nthree\n", "one\n2\nthree\n");
  entry("port/gen/crlf.cpp", "a\nb\n", "a\r\nB\r\n");
  entry("port/gen/sub/new.cpp", std::nullopt, "created\n");
  entry("port/gen/gone.cpp", "old\n", std::nullopt);
  entry("port/gen/neither.cpp", std::nullopt, std::nullopt);
  entry("port/gen/neither here.cpp", std::nullopt, std::nullopt);
  entry("port/gen/patched already.cpp", "x\n", "y\n");
  in_tree("port/gen/right.cpp", "same\n");
  in_tree("port/gen/patch.cpp", "one\ntwo\nthree\n");
  in_tree("port/gen/crlf.cpp", "a\nb\n");
  in_tree("port/gen/gone.cpp", "anything\n");
  in_tree("port/gen/neither here.cpp", "anything\n");
  in_tree("port/gen/patched already.cpp", "y\n");
  in_tree("port/gen/stray.cpp", "left over\n");
  in_tree("port/gen/deep/stray.h", "left over\n");
  in_tree("port/gen/notes.log", "loose\n");
  in_tree("port/gen/old.bak", "excluded\n");
  in_tree("port/hand.cpp", "not generated\n");

  const auto applied = apply();
  ASSERT_EQ(applied.code, 0u) << applied.out;
  EXPECT_EQ(applied.out, "    2 file(s) already right, 2 patched, 1 created, 2 removed, 2 stray removed\n");
  EXPECT_EQ(tree("port/gen/right.cpp"), "same\n");
  EXPECT_EQ(tree("port/gen/patch.cpp"), "one\n2\nthree\n");
  EXPECT_EQ(tree("port/gen/crlf.cpp"), "a\r\nB\r\n");
  EXPECT_EQ(tree("port/gen/sub/new.cpp"), "created\n");
  EXPECT_EQ(tree("port/gen/notes.log"), "loose\n");
  EXPECT_EQ(tree("port/gen/old.bak"), "excluded\n");
  EXPECT_EQ(tree("port/hand.cpp"), "not generated\n");
  for (const char* gone : {"port/gen/gone.cpp", "port/gen/neither.cpp", "port/gen/neither here.cpp",
                           "port/gen/stray.cpp", "port/gen/deep/stray.h"}) {
    EXPECT_FALSE(exists(gone)) << gone;
  }

  // Applied again, everything is right and nothing is stray.
  EXPECT_EQ(apply().out, "    5 file(s) already right, 0 patched, 0 created, 0 removed\n");
}

TEST_F(PatchSetApply, RefusesFilesThePatchesWereNotMadeFrom) {
  entry("port/gen/a.cpp", "a\n", "A\n");
  entry("port/gen/unexpected.cpp", std::nullopt, "new\n");
  entry("port/gen/differs.cpp", "base\n", "final\n");
  entry("port/gen/missing.cpp", "base\n", "final\n");
  entry("port/gen/opt/skipped.cpp", "base\n", "final\n");
  in_tree("port/gen/a.cpp", "a\n");
  in_tree("port/gen/unexpected.cpp", "something else\n");
  in_tree("port/gen/differs.cpp", "edited\n");
  in_tree("port/gen/stray.cpp", "x\n");

  const auto refused = apply({"port/gen/opt/"});
  EXPECT_EQ(refused.code, 1u);
  EXPECT_EQ(refused.out,
            "    WARNING: skipping port/gen/opt/skipped.cpp (its optional step failed)\n"
            "error: 3 generated file(s) do not match what the port's patches were made from:\n"
            "      unexpected   port/gen/unexpected.cpp\n"
            "      differs      port/gen/differs.cpp\n"
            "      missing      port/gen/missing.cpp\n\n"
            "    This usually means a different game version/region, or different Python package versions\n"
            "    (delete the .installer folder and run again to start clean).\n");
  // What could be handled was, strays included.
  EXPECT_EQ(tree("port/gen/a.cpp"), "A\n");
  EXPECT_EQ(tree("port/gen/differs.cpp"), "edited\n");
  EXPECT_FALSE(exists("port/gen/stray.cpp"));
}

TEST_F(PatchSetApply, ShowsTwentyFiveProblemsAtMost) {
  for (const int count : {25, 30}) {
    set.entries.clear();
    for (int i = 0; i < count; ++i) entry("port/gen/m" + std::to_string(100 + i) + ".cpp", "b\n", "f\n");
    const std::string out = apply().out;
    EXPECT_TRUE(out.starts_with("error: " + std::to_string(count) + " generated file(s) do not match")) << out;
    EXPECT_NE(out.find("      missing      port/gen/m124.cpp\n"), std::string::npos);
    EXPECT_EQ(out.find("m125.cpp"), std::string::npos);
    EXPECT_EQ(out.find("\n      ...\n") != std::string::npos, count == 30);
  }
}

TEST_F(PatchSetApply, StopsAtADamagedPatchOrALink) {
  entry("port/gen/a.cpp", "a\n", "A\n");
  entry("port/gen/b.cpp", "b\n", "B\n");
  in_tree("port/gen/a.cpp", "a\n");
  in_tree("port/gen/b.cpp", "b\n");
  const fs::path patch = root / "installer" / "patches" / "port" / "gen" / "a.cpp.patch";
  write("root/installer/patches/port/gen/a.cpp.patch", unified_diff("a\n", "wrong\n", "port/gen/a.cpp", 3).text);
  EXPECT_EQ(apply().out,
            "error: " + path_text(patch) + " applied but the result has the wrong hash -- the patch set is damaged\n");
  EXPECT_EQ(tree("port/gen/a.cpp"), "a\n");

  fs::remove(patch);
  const std::string missing = apply().out;
  EXPECT_TRUE(missing.starts_with("error: reading " + path_text(patch) + ": ")) << missing;

  write("root/installer/patches/port/gen/a.cpp.patch", "@@ -1 +1 @@\n-x\n+A\n");
  EXPECT_TRUE(apply().out.starts_with("error: " + path_text(patch) + ": ")) << apply().out;

  // A generated folder that is a link leads out of the checkout: nothing
  // is written or removed through it.
  set.entries.clear();
  entry("port/gen/linked/c.cpp", "c\n", "C\n");
  write("elsewhere/c.cpp", "c\n");
  std::error_code ec;
  fs::create_directory_symlink(dir / "elsewhere", root / "port" / "gen" / "linked", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  EXPECT_EQ(apply().out, "error: refusing to change " + path_text(root / "port/gen/linked/c.cpp") + ": " +
                             path_text(root / "port/gen/linked") + " is a link or junction\n");
  EXPECT_EQ(slurp(dir / "elsewhere" / "c.cpp"), "c\n");
}

TEST_F(PatchSetApply, AgreesWithGnuPatch) {
  if (!test::host_tools_available()) GTEST_SKIP() << "no host tools here";
  std::string many;
  for (int i = 0; i < 200; ++i) many += "line " + std::to_string(i) + "\n";
  std::string edited = many;
  edited.replace(edited.find("line 10\n"), 8, "changed 10\nadded\n");
  edited.erase(edited.find("line 150\n"), 9);
  edited += "tail without a line end";
  const std::vector<std::pair<std::optional<std::string>, std::string>> pairs = {
      {many, edited},
      {"a\nb\nc\n", "c\nb\na\n"},
      {"no end", "no end\n"},
      {"ends\n", "ends"},
      {std::nullopt, "fresh\nfile\n"},
      {"x\n}\ny\n}\n", "y\n}\nx\n}\n"},
      {"caf\xC3\xA9\n", "caf\xC3\xA9 au lait\n"},
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    const std::string path = "port/gen/f" + std::to_string(i) + ".cpp";
    entry(path, pairs[i].first, pairs[i].second);
    if (pairs[i].first) in_tree(path, *pairs[i].first);
  }
  // GNU patch on a copy of the generated tree, with the same diffs.
  const fs::path copy = dir / "gnu";
  fs::create_directories(copy);
  fs::copy(root / "port", copy / "port", fs::copy_options::recursive);
  ASSERT_EQ(apply().code, 0u);
  for (const PatchEntry& e : set.entries) {
    ProcessCommand command;
    command.program = text_path("patch");
    command.args = {"--quiet", "--batch", "-p1", "-d", path_text(copy), "-i",
                    path_text(patch_file_path(root / "installer", e.path))};
    const auto ran = run_checked(command);
    ASSERT_TRUE(ran.has_value()) << ran.error();
    EXPECT_EQ(tree(e.path), slurp(copy / text_path(e.path))) << e.path;
  }
}

class TreeMatch : public test::TempDirTest {};

TEST_F(TreeMatch, EveryEntryMustBeInItsFinalState) {
  const PatchSet set{{{"gen/a.cpp", "x", sha256_hex("A\n")}, {"gen/gone.cpp", "y", std::nullopt}}, std::nullopt};
  EXPECT_FALSE(tree_matches_patch_set(dir, PatchSet{}).value());
  EXPECT_FALSE(tree_matches_patch_set(dir, set).value());
  write("gen/a.cpp", "A\n");
  EXPECT_TRUE(tree_matches_patch_set(dir, set).value());
  write("gen/gone.cpp", "");
  EXPECT_FALSE(tree_matches_patch_set(dir, set).value());
  fs::remove(dir / "gen" / "gone.cpp");
  fs::create_directories(dir / "gen" / "gone.cpp");
  EXPECT_FALSE(tree_matches_patch_set(dir, set).value());
  fs::remove(dir / "gen" / "gone.cpp");
  write("gen/a.cpp", "edited\n");
  EXPECT_FALSE(tree_matches_patch_set(dir, set).value());
  fs::remove(dir / "gen" / "a.cpp");
  fs::create_directories(dir / "gen" / "a.cpp");
  EXPECT_FALSE(tree_matches_patch_set(dir, set).value());

  const PatchSet outside{{{"../a.cpp", std::nullopt, std::nullopt}}, std::nullopt};
  EXPECT_TRUE(tree_matches_patch_set(dir, outside).error().starts_with("refusing the relative path '../a.cpp'"));
}

}  // namespace
}  // namespace installer
