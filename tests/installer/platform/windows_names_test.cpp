/*
 * Checks the platform layer where Windows and POSIX differ: relative program names, the path list
 * separator, the command interpreter and the kind of a folder entry. Name mapping and separator
 * take the path style as an argument, so both styles are tested on either host. The interpreter
 * and link checks depend on the host and are chosen by _WIN32.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_support.h"

namespace installer {
namespace {

TEST(WindowsNames, MapToThePosixNames) {
  // For POSIX a final .exe is dropped, .bat and .CMD become .sh, and a Scripts component becomes
  // bin. Only the last extension counts, so python.exe.txt stays as it is. The Windows style
  // returns each name unchanged.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Microsoft Visual Studio\\Installer\\vswhere.exe", "Microsoft Visual Studio/Installer/vswhere"},
      {"Common7\\Tools\\VsDevCmd.bat", "Common7/Tools/VsDevCmd.sh"},
      {"run.CMD", "run.sh"},
      {"Scripts\\python.exe", "bin/python"},
      {"venv\\Scripts\\pip.exe", "venv/bin/pip"},
      {"VC\\Tools\\Llvm\\x64\\bin", "VC/Tools/Llvm/x64/bin"},
      {"clang++.exe", "clang++"},
      {"CMake\\bin\\cmake.exe", "CMake/bin/cmake"},
      {"python.exe.txt", "python.exe.txt"},
      {"Scripts", "bin"},
      {"", ""},
  };
  for (const auto& [windows, posix] : cases) {
    EXPECT_EQ(platform::windows_relative(windows, PathStyle::posix), posix) << windows;
    EXPECT_EQ(platform::windows_relative(windows, PathStyle::windows), windows);
  }
  EXPECT_EQ(platform::path_list_separator(PathStyle::windows), ';');
  EXPECT_EQ(platform::path_list_separator(PathStyle::posix), ':');
}

TEST(WindowsNames, TheCommandInterpreterIsAFullPath) {
  const fs::path shell = platform::command_interpreter();
  EXPECT_TRUE(shell.is_absolute()) << shell;
  EXPECT_EQ(platform::file_type(shell), platform::FileType::regular) << shell;
#ifdef _WIN32
  EXPECT_EQ(ascii_lower(path_text(shell.filename())), "cmd.exe");
  EXPECT_EQ(platform::system_program_folders().front(), shell.parent_path());
#else
  EXPECT_EQ(shell, "/bin/sh");
  EXPECT_TRUE(platform::system_program_folders().empty());
#endif
}

class EntryKindTest : public test::TempDirTest {};

TEST_F(EntryKindTest, LinksAreNotFollowed) {
  write("file.txt", "x");
  fs::create_directories(dir / "folder");
  EXPECT_EQ(platform::entry_kind(dir / "file.txt"), platform::EntryKind::file);
  EXPECT_EQ(platform::entry_kind(dir / "folder"), platform::EntryKind::directory);
  EXPECT_EQ(platform::entry_kind(dir / "absent"), std::nullopt);
#ifndef _WIN32
  // The target is a regular file, so a lookup that followed the link would answer file.
  fs::create_symlink(dir / "file.txt", dir / "link");
  EXPECT_EQ(platform::entry_kind(dir / "link"), platform::EntryKind::link);
#endif
}

}  // namespace
}  // namespace installer
