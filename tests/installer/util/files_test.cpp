/*
 * Exercises the file helpers on real files in a temporary folder: joining relative paths,
 * replacing and copying files, reading UTF-8 text, making paths absolute and searching a path
 * list. The failure cases check the start of each message, because the rest comes from the system
 * and differs between platforms. One case needs a Windows file handle and is built only there. The
 * searches pass a path style explicitly where they test one system's rules.
 */
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include "util/path_rules.h"
#include "platform/platform.h"
#include "test_support.h"
#include "util/files.h"

namespace installer {
namespace {

using test::slurp;

TEST(JoinRel, AppendsEachNonEmptyPiece) {
  const fs::path root = text_path("root");
  EXPECT_EQ(join_rel(root, "a/b/c.txt"), root / "a" / "b" / "c.txt");
  EXPECT_EQ(join_rel(root, "a//b/"), root / "a" / "b");
  // The leading slash yields an empty piece, which is dropped, so the result stays below root
  // instead of becoming absolute.
  EXPECT_EQ(join_rel(root, "/a/b"), root / "a" / "b");
  EXPECT_EQ(join_rel(root, ""), root);
}

TEST(JoinChecked, RefusesEveryPathThatCouldLeaveItsRoot) {
  // The list holds empty, "." and ".." parts, backslashes, colons (drives and streams), control
  // characters and Windows device names. A device name is refused in either case, in any folder,
  // and with an extension or a blank after it, as Windows can still take it for the device; the
  // superscript digit in Com\xC2\xB9 counts as well.
  const char* refused[] = {
      "",         "/a",          "a/",        "a//b",       ".",         "a/./b",      "..",
      "a/../b",   "../x",        "a\\b",      "..\\x",      "C:/x",      "c:",         "a:b",
      "x/stream:$DATA",          "x/\x01y",   "tab\there",  "a/\x7f",    "line\nfeed", "CON",
      "con.txt",  "a/nul",       "NUL .txt",  "COM1",       "lpt9.log",  "aux/x",      "CONIN$",
      "Com\xC2\xB9", "PRN.tar.gz",
  };
  for (const char* rel : refused) {
    const auto joined = join_checked(text_path("root"), std::string_view(rel));
    EXPECT_FALSE(joined.has_value()) << "accepted: " << rel;
    if (!joined) {
      EXPECT_TRUE(joined.error().starts_with("refusing the relative path '")) << joined.error();
    }
  }
  // Near misses of the rules above: a device name must match as a whole, so con2, lpt10 and
  // nul_file pass, and dots are refused only when they make up the entire part.
  const char* accepted[] = {"a",    "a/b/c.txt", "con2",    "console.txt", "lpt10", ".gitignore",
                            "a b/c d", "..a",    "a..b",    "caf\xC3\xA9", "COMX",  "nul_file"};
  for (const char* rel : accepted) {
    const auto joined = join_checked(text_path("root"), rel);
    ASSERT_TRUE(joined.has_value()) << rel << ": " << joined.error();
    EXPECT_EQ(*joined, join_rel(text_path("root"), rel));
  }
}

class FileUtils : public test::TempDirTest {};

TEST_F(FileUtils, WriteFileAtomicCreatesFoldersAndReplaces) {
  // Neither folder exists yet; the write has to create both.
  const fs::path target = dir / "new/folder/state";
  ASSERT_TRUE(write_file_atomic(target, "one").has_value());
  EXPECT_EQ(slurp(target), "one");
  // The temporary file takes the target's name with its extension replaced. One left over from an
  // earlier failure must not stop the next write, and must be gone after it.
  write("new/folder/state.installer-tmp", "leftover from a failed write");
  ASSERT_TRUE(write_file_atomic(target, "two").has_value());
  EXPECT_EQ(slurp(target), "two");
  EXPECT_FALSE(fs::exists(dir / "new/folder/state.installer-tmp"));
  // Empty content is a valid write and leaves an empty file, not the old text.
  ASSERT_TRUE(write_file_atomic(target, "").has_value());
  EXPECT_EQ(slurp(target), "");
}

TEST_F(FileUtils, WriteFileAtomicFailuresNameTheStep) {
  // The target is a folder: the old "file" cannot be deleted, and the new
  // bytes stay in the temporary file beside it.
  fs::create_directories(dir / "launch.txt");
  const auto replaced = write_file_atomic(dir / "launch.txt", "new bytes");
  ASSERT_FALSE(replaced.has_value());
  EXPECT_TRUE(replaced.error().starts_with("replacing " + path_text(dir / "launch.txt") + ": ")) << replaced.error();
  // The extension is replaced, so launch.txt gives launch.installer-tmp, and the new bytes can
  // still be found there after the failure.
  EXPECT_EQ(slurp(dir / "launch.installer-tmp"), "new bytes");

  const fs::path blocker = write("blocker", "a file where a folder should be");
  // The parent folder cannot be made below a plain file, so the error names that folder and not
  // the target.
  const auto created = write_file_atomic(blocker / "sub/x.txt", "x");
  ASSERT_FALSE(created.has_value());
  EXPECT_TRUE(created.error().starts_with("creating " + path_text(blocker / "sub") + ": ")) << created.error();
}

#ifdef _WIN32
TEST_F(FileUtils, WriteFileAtomicReportsAFileHeldOpen) {
  const fs::path target = write("held.txt", "old");
  // Share mode 0 keeps others from opening or deleting the file until the handle is closed, so the
  // replacement must fail.
  const HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto written = write_file_atomic(target, "new");
  // Closed before the checks: a failing ASSERT would return with the handle open, and the target
  // could not be read below.
  CloseHandle(held);
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().starts_with("replacing " + path_text(target) + ": ")) << written.error();
  EXPECT_EQ(slurp(dir / "held.installer-tmp"), "new");
  // A failed replacement leaves the old content complete.
  EXPECT_EQ(slurp(target), "old");
}
#endif

TEST_F(FileUtils, CopyFile) {
  // The length is given because the text holds a zero byte; without it the string would end after
  // "a".
  const fs::path source = write("src.bin", std::string("a\0b", 3));
  // The old content is longer than the new, so bytes left behind by a missing truncation would
  // show.
  write("out/dst.bin", "old and longer");
  ASSERT_TRUE(installer::copy_file(source, dir / "out/dst.bin").has_value());
  EXPECT_EQ(slurp(dir / "out/dst.bin"), std::string("a\0b", 3));
  ASSERT_TRUE(installer::copy_file(source, dir / "made/here/dst.bin").has_value());
  const auto missing = installer::copy_file(dir / "absent", dir / "x");
  ASSERT_FALSE(missing.has_value());
  // The message names both ends of the copy, whichever of them failed.
  EXPECT_TRUE(missing.error().starts_with("copying " + path_text(dir / "absent") + " -> " + path_text(dir / "x") + ": "));
}

TEST_F(FileUtils, ReadTextFileRefusesOtherEncodings) {
  EXPECT_EQ(read_text_file(write("ok.txt", "caf\xC3\xA9")).value(), "caf\xC3\xA9");
  // A lone 0xE9 is the Latin-1 form of the letter and no valid UTF-8. It is reported as an error
  // instead of being replaced.
  const auto bad = read_text_file(write("bad.txt", "caf\xE9"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text, "stream did not contain valid UTF-8");
  const auto missing = read_text_file(dir / "absent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, SysErrorKind::not_found);
  // Code 2 means "file not found" on Windows and on POSIX systems, so one check serves both.
  EXPECT_TRUE(missing.error().text.ends_with(" (os error 2)")) << missing.error().text;
}

TEST_F(FileUtils, FullPath) {
  const fs::path file = write("sub/file.txt", "");
  const fs::path resolved = full_path(file);
  EXPECT_TRUE(is_absolute_text(path_text(resolved), kNativePathStyle)) << path_text(resolved);
  // Windows puts this prefix on resolved paths; full_path must drop it, since the text is shown
  // and compared as an ordinary path.
  EXPECT_FALSE(path_text(resolved).starts_with("\\\\?\\"));
  EXPECT_EQ(platform::file_type(resolved), platform::FileType::regular);

  // A relative path that does not exist is joined onto the current folder
  // as it is.
  const fs::path relative = text_path("no-such-dir/../x.txt");
  const fs::path joined = full_path(relative);
  // The ".." stays in the result, because nothing is resolved for a path that does not exist.
  EXPECT_EQ(joined, *platform::current_directory() / relative);
  const fs::path absolute = dir / "absent.txt";
  EXPECT_EQ(full_path(absolute), absolute);
}

TEST_F(FileUtils, FindOnPathTriesEverySuffixPerFolder) {
  write("one/cmake.bat", "");
  write("two/cmake.exe", "");
  write("two/tool.py", "");
  // A folder with a program's name, which the search must not take for the program.
  fs::create_directories(dir / "three/ninja.exe");
  const std::string one = path_text(dir / "one");
  const std::string two = path_text(dir / "two");
  const std::string three = path_text(dir / "three");
  const auto find = [](std::string_view name, std::string_view search) {
    return find_on_path(name, search, PathStyle::windows);
  };

  // The order of the folders counts before the order of the suffixes: the .bat in the first folder
  // wins over the .exe in the second.
  EXPECT_EQ(find("cmake", one + ";" + two), dir / "one" / "cmake.bat");
  // Empty entries are skipped and the quotes around a folder are removed.
  EXPECT_EQ(find("cmake", ";;\"" + two + "\";" + one), dir / "two" / "cmake.exe");
  EXPECT_EQ(find("cmake.exe", one + ";" + two), dir / "two" / "cmake.exe");
  EXPECT_EQ(find("tool.py", one + ";" + two), dir / "two" / "tool.py");
  // Only program suffixes are tried, so tool.py is found by its full name and not as "tool".
  EXPECT_FALSE(find("tool", two));
  EXPECT_FALSE(find("ninja", three));
  EXPECT_FALSE(find("cmake", ""));
}

// An entry of nothing but quotes names no folder: it must not become a
// search of the current folder.
TEST_F(FileUtils, FindOnPathSkipsQuotedEmptyEntries) {
  // Both names exist, so a search that slipped into the current folder would find one under the
  // Windows rules and under the POSIX rules.
  write("cwd/cmake.exe", "");
  write("cwd/cmake", "");
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir / "cwd");
  const char separator = platform::path_list_separator(kNativePathStyle);
  const auto found = find_on_path("cmake", std::string("\"\"") + separator + "\"\"\"\"");
  // Restored before the check, so a failure does not leave later tests in this folder.
  fs::current_path(old_cwd);
  // The message is built only when the check fails, which is when found holds a path to print.
  EXPECT_FALSE(found) << path_text(*found);
}

TEST_F(FileUtils, FindOnPathByThePosixNames) {
  write("one/cmake.exe", "");
  write("two/cmake", "");
  fs::create_directories(dir / "three/ninja");
  const std::string one = path_text(dir / "one");
  const std::string two = path_text(dir / "two");
  const std::string three = path_text(dir / "three");

  // (Folders with a drive letter cannot be written in a POSIX list.)
  if (kNativePathStyle == PathStyle::posix) {
    EXPECT_EQ(find_on_path("cmake", one + ":" + two, PathStyle::posix), dir / "two" / "cmake");
    // A semicolon does not separate entries under the POSIX rules, so the whole text is one folder
    // name that does not exist.
    EXPECT_FALSE(find_on_path("cmake", one + ";" + two, PathStyle::posix));
    EXPECT_FALSE(find_on_path("ninja", three, PathStyle::posix));
  }
  // Without a style the search follows this system's rules.
  const char separator = platform::path_list_separator(kNativePathStyle);
  // Both folders are listed, and the system's rules decide: Windows adds .exe and stops at the
  // first, POSIX takes the plain name from the second.
  EXPECT_EQ(find_on_path("cmake", std::string(one) + separator + two),
            kNativePathStyle == PathStyle::windows ? dir / "one" / "cmake.exe" : dir / "two" / "cmake");
}

}  // namespace
}  // namespace installer
