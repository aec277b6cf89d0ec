/*
 * Covers choosing files by pattern, from matching one path to walking a real folder tree. The
 * string tests fix what a pattern means, when a folder can be pruned and how include and exclude
 * lists combine; the walk tests then build small trees in a temporary folder and compare the
 * complete result. list_matching_files joins both halves, so its expected list follows from the
 * same rules. Results are root-relative paths with forward slashes, and failures come back as an
 * error value with text.
 */
#include <gtest/gtest.h>

#include "util/patterns.h"
#include "platform/entry_kind.h"
#include "util/files.h"
#include "test_support.h"

namespace installer {
namespace {

// Shared by the matching and the pruning tables; in the latter, path is a folder and matches says
// whether it is worth entering.
struct MatchCase {
  const char* pattern;
  const char* path;
  bool matches;
};

TEST(PathPattern, Matching) {
  const MatchCase cases[] = {
      {"*.cpp", "a.cpp", true},
      {"*.cpp", "A.CPP", true},
      {"*.cpp", "src/a.cpp", false},
      {"**/*.cpp", "a.cpp", true},
      {"**/*.cpp", "src/deep/a.cpp", true},
      {"**/*.cpp", "src/deep/a.h", false},
      {"src/", "src/a.h", true},
      {"src/", "src/x/y/z.h", true},
      {"src/", "srcx/a.h", false},
      {"src/**", "src", true},
      {"src", "src/a.cpp", false},
      {"src/**/gen_*.h", "src/gen_a.h", true},
      {"src/**/gen_*.h", "src/x/gen_a.h", true},
      {"src/**/gen_*.h", "src/x/y/gen_a.c", false},
      {"a/**/b/**/c", "a/x/b/y/z/c", true},
      {"a/**/b/**/c", "a/c", false},
      {"**/**/x", "x", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"*a*b", "xaxb", true},
      {"*a*b", "xaxbx", false},
      {"a*", "a", true},
      {"*", "", false},
      {"**", "", true},
      {"", "", true},
      {"", "a", false},
      {"/src//a.cpp", "src/a.cpp", true},
      {"src/a.cpp", "/src//a.cpp/", true},
      {"a\\b", "a\\b", true},
      {"/", "any/path", true},
      {"?", "\xC3\xA9", false},
      {"??", "\xC3\xA9", true},
      {"\xC3\xA9", "\xC3\x89", false},
      {"GEN_*", "gen_x", true},
      {"*.*.bak", "a.b.bak", true},
      {"*x*x*x*x*x*x*y", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(pattern_matches(c.pattern, c.path), c.matches) << c.pattern << " vs " << c.path;
  }
}

TEST(PathPattern, PruningNeverSaysNoWrongly) {
  const MatchCase cases[] = {
      {"src/*.cpp", "src", true},  {"src/*.cpp", "src/sub", false}, {"src/*.cpp", "tools", false},
      {"**/x", "a", true},         {"**/x", "a/b/c", true},         {"src/a.cpp", "src", true},
      {"src/", "src/deep/er", true}, {"s*/gen", "src", true},       {"s*/gen", "tools", false},
      {"a/b", "a/b/c", false},     {"x", "", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(pattern_may_match_below(c.pattern, c.path), c.matches) << c.pattern << " below " << c.path;
  }
  // An empty pattern list matches nothing, so no folder is worth reading.
  EXPECT_FALSE(patterns_may_match_below({}, "src"));
  const std::vector<std::string> patterns = {"tools/*.py", "src/"};
  EXPECT_TRUE(patterns_may_match_below(patterns, "src/x"));
  EXPECT_FALSE(patterns_may_match_below(patterns, "docs"));
}

TEST(PathPattern, FilterKeepsIncludedMinusExcluded) {
  const std::vector<std::string> paths = {"src/a.cpp", "src/a.bak", "src/x/b.bak", "tools/t.py", "src/x/c.h"};
  const std::vector<std::string> include = {"src/"};
  // "**" also stands for no folder at all, so this removes src/a.bak as well as src/x/b.bak.
  const std::vector<std::string> exclude = {"src/**/*.bak"};
  EXPECT_EQ(filter_by_patterns(paths, include, exclude), (std::vector<std::string>{"src/a.cpp", "src/x/c.h"}));
  // An empty include list selects nothing rather than everything.
  EXPECT_TRUE(filter_by_patterns(paths, {}, exclude).empty());
  EXPECT_EQ(filter_by_patterns(paths, include, {}).size(), 4u);
}

class FileWalk : public test::TempDirTest {};

// Folder filter that refuses nothing, for tests where only the skip names or the tree itself
// should decide.
const auto kEnterAll = [](std::string_view) { return true; };

TEST_F(FileWalk, ListsFilesSortedAndSkipsNamedFolders) {
  write("b.txt", "");
  write("A.txt", "");
  write("a.b/x", "");
  write("a/b/c.txt", "");
  // The skip names are compared without case, so this folder is left out although it is written in
  // capitals.
  write(".GIT/config", "");
  // A plain file named like a skipped folder is still listed, since the names apply to folders
  // only.
  write("src/.git", "");
  write("src/__pycache__/m.pyc", "");
  write(".installer/state", "");
  // Folders without files leave no trace in the result.
  fs::create_directories(dir / "empty/inner");
  const auto files = walk_files(dir, SKIP_DIR_NAMES, kEnterAll);
  ASSERT_TRUE(files.has_value()) << files.error();
  // The order is by the bytes of the whole relative path: "A" sorts before "a", and "a.b/x" before
  // "a/b/c.txt" because '.' (0x2E) is below '/' (0x2F).
  EXPECT_EQ(*files, (std::vector<std::string>{"A.txt", "a.b/x", "a/b/c.txt", "b.txt", "src/.git"}));
}

TEST_F(FileWalk, FilterDecidesWhichFoldersAreRead) {
  write("src/a.cpp", "");
  write("src/sub/b.cpp", "");
  write("build/c.cpp", "");
  // Records every question put to the filter, to show that the root is not asked about and that
  // each folder is asked about once.
  std::vector<std::string> asked;
  const auto files = walk_files(dir, {}, [&](std::string_view folder) {
    asked.emplace_back(folder);
    return folder != "src/sub" && folder != "build";
  });
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, std::vector<std::string>{"src/a.cpp"});
  // Sorted first, so the test does not depend on the order in which folders are visited.
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"build", "src", "src/sub"}));
}

TEST_F(FileWalk, LinksAreNeitherListedNorEntered) {
  write("outside/secret.txt", "");
  write("tree/own.txt", "");
  std::error_code dir_link, file_link;
  fs::create_directory_symlink(dir / "outside", dir / "tree/linked", dir_link);
  fs::create_symlink(dir / "outside/secret.txt", dir / "tree/secret.txt", file_link);
  // Creating links can need a privilege on Windows, so a refusal skips the test instead of failing
  // it.
  if (dir_link || file_link) GTEST_SKIP() << "links cannot be made here: " << dir_link.message();
  const auto files = walk_files(dir / "tree", SKIP_DIR_NAMES, kEnterAll);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, std::vector<std::string>{"own.txt"});
}

TEST(WindowsEntries, NameSurrogatesAreLinks) {
  using platform::EntryKind;
  constexpr uint32_t kDirectory = 0x10, kArchive = 0x20, kReparse = 0x400;
  // What decides is bit 0x20000000 of the reparse tag, which marks a name surrogate: 0xA0000003
  // has it and 0x9000601A does not. The tag counts only when the reparse attribute is set, as the
  // row without it shows. Other reparse points hold real content and must be walked or listed
  // normally.
  const std::tuple<uint32_t, uint32_t, EntryKind> cases[] = {
      {kDirectory | kReparse, 0xA0000003, EntryKind::link},       // junction
      {kDirectory | kReparse, 0xA000000C, EntryKind::link},       // folder symbolic link
      {kArchive | kReparse, 0xA000000C, EntryKind::link},         // file symbolic link
      {kDirectory | kReparse, 0x9000601A, EntryKind::directory},  // cloud files placeholder
      {kArchive | kReparse, 0x80000013, EntryKind::file},         // deduplicated file
      {kDirectory, 0xA0000003, EntryKind::directory},             // tag without the attribute
      {kArchive, 0, EntryKind::file},
  };
  for (const auto& [attributes, tag, kind] : cases) {
    EXPECT_EQ(platform::windows_entry_kind(attributes, tag), kind) << std::hex << attributes << " " << tag;
  }
}

// An absent folder is a normal state with no files, but a root that exists and cannot be read as a
// folder must be reported.
TEST_F(FileWalk, MissingRootIsEmptyAndAFileRootIsAnError) {
  const auto none = walk_files(dir / "absent", SKIP_DIR_NAMES, kEnterAll);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  const fs::path file = write("plain", "x");
  const auto failed = walk_files(file, SKIP_DIR_NAMES, kEnterAll);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("reading directory " + path_text(file) + ": ")) << failed.error();
}

TEST_F(FileWalk, ListMatchingFiles) {
  write("src/a.cpp", "");
  write("src/a.bak", "");
  write("src/deep/b.bak", "");
  write("src/deep/c.h", "");
  write("tools/t.py", "");
  const std::vector<std::string> include = {"src/"};
  const std::vector<std::string> exclude = {"src/**/*.bak"};
  const auto files = list_matching_files(dir, include, exclude, SKIP_DIR_NAMES);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(*files, (std::vector<std::string>{"src/a.cpp", "src/deep/c.h"}));
  // The empty include list selects nothing here too, and that is a success, not an error.
  const auto nothing = list_matching_files(dir, {}, {}, SKIP_DIR_NAMES);
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->empty());
}

TEST_F(FileWalk, DeepAndLongPaths) {
  // Beyond the 260 characters of classic Windows paths.
  std::string rel;
  // 150 times two characters makes 300 before the temporary folder and file name are even counted.
  for (int i = 0; i < 150; ++i) rel += "d/";
  ASSERT_TRUE(write_file_atomic(join_rel(dir, rel + "leaf.txt"), "x").has_value());
  const auto files = walk_files(dir, SKIP_DIR_NAMES, kEnterAll);
  ASSERT_TRUE(files.has_value()) << files.error();
  EXPECT_EQ(*files, std::vector<std::string>{rel + "leaf.txt"});
}

}  // namespace
}  // namespace installer
