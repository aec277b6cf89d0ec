#include "install_fixture.h"

#include <fstream>

#include "description.h"
#include "platform/platform.h"
#include "toolchain/toolchain_fixture.h"
#include "util/text.h"

namespace installer::test {

namespace {

constexpr std::string_view kFirstQuery =
    "-latest -products * -property installationPath -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 "
    "Microsoft.VisualStudio.Component.VC.Llvm.Clang";

void empty_file(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "";
}

}  // namespace

StandInVisualStudio stand_in_visual_studio(const fs::path& folder, std::string_view cmake_rules, bool with_tools) {
  StandInVisualStudio vs;
  vs.program_files = folder / "pf86";
  vs.installation = folder / "vs" / "BuildTools";
  vs.llvm = here(vs.installation, "VC\\Tools\\Llvm\\x64\\bin");
  const fs::path cmake_tools = here(vs.installation, "Common7\\IDE\\CommonExtensions\\Microsoft\\CMake");
  vs.cmake = here(cmake_tools, "CMake\\bin\\cmake.exe");
  vs.ninja = here(cmake_tools, "Ninja\\ninja.exe");
  stand_in(vs.program_files, "Microsoft Visual Studio\\Installer\\vswhere.exe",
           print_rule(kFirstQuery, path_text(vs.installation)));
  const fs::path script = here(vs.installation, "Common7\\Tools\\VsDevCmd.bat");
  fs::create_directories(script.parent_path());
  std::ofstream(script, std::ios::binary) << (kNativePathStyle == PathStyle::windows ? "@echo off\r\n" : "");
  // The returned paths are filled in either way; without the tools they name files that don't
  // exist.
  if (with_tools) {
    empty_file(here(vs.llvm, "clang.exe"));
    empty_file(here(vs.llvm, "clang++.exe"));
    empty_file(vs.ninja);
    stand_in(cmake_tools, "CMake\\bin\\cmake.exe", cmake_rules);
  }
  vs.env = {{"ProgramFiles(x86)", path_text(vs.program_files)}};
  return vs;
}

fs::path stand_in_python(const fs::path& folder) {
  return stand_in(folder, "python.exe", "-c *\tprint 3.12\n-m venv *\tvenv\n-m pip *\tprint pip ran\\n\n");
}

fs::path make_game(const fs::path& folder, uint32_t title_id, uint32_t media_id, std::string_view source_text) {
  fs::create_directories(folder / "data");
  std::ofstream(folder / "default.xex", std::ios::binary) << xdvdfs_image::xex_header(title_id, media_id, 0, 1, 1);
  std::ofstream(folder / "data" / "source.txt", std::ios::binary) << source_text;
  return folder;
}

Captured run_installer(std::vector<ProcessArg> args, const fs::path& cwd, const EnvList& env) {
  ProcessCommand command;
  command.program = sibling_program("tovin2-installer");
  command.args = std::move(args);
  command.cwd = cwd;
  command.env = env;
  return capture(std::move(command));
}

}  // namespace installer::test
