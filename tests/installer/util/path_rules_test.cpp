/*
 * Pins down the path helpers as pure text rules: each call passes plain strings plus, where the
 * rules differ, a PathStyle, so Windows and POSIX behaviour are both checked on any host. The
 * Windows cases run through tables whose failure messages name the inputs. No path here has to
 * exist, and a result of nullopt means "not below the folder", which differs from the empty string
 * for the folder itself.
 */
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "util/path_rules.h"

namespace installer {
namespace {

TEST(WindowsPathRules, RelativePath) {
  struct Case {
    const char* folder;
    const char* path;
    std::optional<std::string> rel;
  };
  // The drive letter is compared without case but folder names with it, so "c:\a" contains
  // "C:\a\x" while "C:\A" does not. Whole segments must match, which keeps "C:\ab" out of "C:\a".
  // A "." segment is dropped, whereas ".." gives nullopt rather than being resolved. A verbatim
  // prefix has to be on both sides or on neither.
  const Case cases[] = {
      {"C:\\a", "C:\\a\\b\\c.txt", "b/c.txt"},
      {"C:\\a", "C:\\ab\\c.txt", std::nullopt},
      {"C:\\a", "C:\\a", ""},
      {"c:\\a", "C:\\a\\x", "x"},
      {"C:\\A", "C:\\a\\x", std::nullopt},
      {"C:/a/", "C:\\a//b/c", "b/c"},
      {"C:\\a", "D:\\a\\b", std::nullopt},
      {"C:\\a", "C:\\a\\..\\b", std::nullopt},
      {"C:\\a", "C:\\a\\.\\b", "b"},
      {"\\\\server\\share\\p", "\\\\server\\share\\p\\q.txt", "q.txt"},
      {"\\\\?\\C:\\a", "C:\\a\\b", std::nullopt},
      {"\\\\?\\C:\\a", "\\\\?\\c:\\a\\b", "b"},
      {"a", "a\\b", "b"},
      {"C:\\a\\b", "C:\\a", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relative_path_text(c.folder, c.path, PathStyle::windows), c.rel) << c.folder << " " << c.path;
  }
}

TEST(PosixPathRules, RelativePath) {
  EXPECT_EQ(relative_path_text("/a", "/a/b/c.txt", PathStyle::posix), "b/c.txt");
  EXPECT_EQ(relative_path_text("/a", "/ab/c", PathStyle::posix), std::nullopt);
  // A backslash is an ordinary name character in this style, so it survives, while the doubled
  // slash collapses.
  EXPECT_EQ(relative_path_text("/a/", "/a//x\\y", PathStyle::posix), "x\\y");
  EXPECT_EQ(relative_path_text("/A", "/a/x", PathStyle::posix), std::nullopt);
  EXPECT_EQ(relative_path_text("/a", "/a/../b", PathStyle::posix), std::nullopt);
}

TEST(WindowsPathRules, PathListFolders) {
  using Folders = std::vector<std::string_view>;
  // Quotes around an entry are removed, and empty entries, quoted or not, are dropped. The
  // trailing separator therefore adds no folder.
  EXPECT_EQ(path_list_folders(R"(C:\a;"C:\Program Files\x";;"";\\srv\s;)", ';'),
            (Folders{R"(C:\a)", R"(C:\Program Files\x)", R"(\\srv\s)"}));
  EXPECT_EQ(path_list_folders("", ';'), Folders{});
  EXPECT_EQ(path_list_folders("/usr/bin:/bin", ':'), (Folders{"/usr/bin", "/bin"}));
}

TEST(WindowsPathRules, AbsolutePaths) {
  // "C:x" depends on the current folder of the drive and "\x" on the current drive, so neither
  // counts as absolute.
  const std::pair<const char*, bool> cases[] = {
      {"C:\\x", true},        {"c:/x", true},   {"C:x", false},          {"C:", false},
      {"\\x", false},         {"x\\y", false},  {"\\\\server\\share", true}, {"\\\\?\\C:\\x", true},
      {"\\\\.\\pipe\\p", true}, {"/x", false},
  };
  for (const auto& [path, absolute] : cases) EXPECT_EQ(is_absolute_text(path, PathStyle::windows), absolute) << path;
  EXPECT_TRUE(is_absolute_text("/x", PathStyle::posix));
  EXPECT_FALSE(is_absolute_text("C:\\x", PathStyle::posix));
}

TEST(WindowsPathRules, VerbatimPrefixes) {
  EXPECT_EQ(strip_verbatim_prefix("\\\\?\\C:\\Games\\x"), "C:\\Games\\x");
  EXPECT_EQ(strip_verbatim_prefix("\\\\?\\UNC\\server\\share\\x"), "\\\\server\\share\\x");
  EXPECT_EQ(strip_verbatim_prefix("C:\\x"), "C:\\x");
  EXPECT_EQ(strip_verbatim_prefix("\\\\.\\pipe\\x"), "\\\\.\\pipe\\x");

  // A network path trades its two leading backslashes for \\?\UNC\. Paths that already carry a
  // prefix, and relative ones, come back as they were.
  EXPECT_EQ(long_path_form(std::string("C:\\a\\b")), "\\\\?\\C:\\a\\b");
  EXPECT_EQ(long_path_form(std::string("\\\\server\\share\\a")), "\\\\?\\UNC\\server\\share\\a");
  EXPECT_EQ(long_path_form(std::string("\\\\?\\C:\\a")), "\\\\?\\C:\\a");
  EXPECT_EQ(long_path_form(std::string("\\\\.\\COM1")), "\\\\.\\COM1");
  EXPECT_EQ(long_path_form(std::string("relative\\a")), "relative\\a");
  EXPECT_EQ(long_path_form(std::u16string(u"D:\\x")), u"\\\\?\\D:\\x");
}

}  // namespace
}  // namespace installer
