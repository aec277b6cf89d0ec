/*
 * Locates a Visual Studio installation, captures the environment its command prompt script sets
 * up, and resolves the compilers and build programs from both. Each stage needs the one before:
 * the folder leads to the script, the script's output holds PATH, and PATH is the fallback when a
 * program is not at its expected place. The first stage that fails ends the search with a message
 * for the player, and no partly filled Toolchain is returned.
 */
#include "toolchain/visual_studio.h"

#include <array>
#include <string>

#include "platform/platform.h"
#include "toolchain/developer_env.h"
#include "util/files.h"
#include "util/text.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

// The clang component must stay last, because locate_installation drops the final argument for its
// second query. The ids after "-requires" must all be present in an installation for it to match.
constexpr std::array<std::string_view, 8> kLocatorQuery = {
    "-latest",
    "-products",
    "*",
    "-property",
    "installationPath",
    "-requires",
    "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
    "Microsoft.VisualStudio.Component.VC.Llvm.Clang",
};

constexpr std::string_view kClangMissing =
    "clang was not found. In the Visual Studio Installer, modify your installation and add\n"
    "    \"C++ Clang Compiler for Windows\" (Individual components).";

std::string visual_studio_missing() {
  return "Visual Studio 2022 (or Build Tools) with \"Desktop development with C++\" was not found.\n"
         "    Install Build Tools from " +
         std::string(kVisualStudioDownloadPage) +
         " and select the workload\n"
         "    \"Desktop development with C++\" plus the component \"C++ Clang Compiler for Windows\".";
}

// The first line of the output that is not blank, trimmed.
std::optional<std::string> first_answer(std::string_view output) {
  while (!output.empty()) {
    const std::string_view line = trim_unicode(take_line(output));
    if (!line.empty()) return std::string(line);
  }
  return std::nullopt;
}

// The installation folder: one with the clang component first, else any
// with the x64 C++ tools.
std::optional<fs::path> locate_installation(const fs::path& locator) {
  // The first pass sends all 8 arguments, the second only 7, without the clang component. An
  // installation found by the second pass may lack clang; find_build_tools then reports
  // kClangMissing unless PATH supplies it. A query that fails to run is treated like one with a
  // blank answer.
  for (const size_t count : {kLocatorQuery.size(), kLocatorQuery.size() - 1}) {
    ProcessCommand query;
    query.program = locator;
    for (size_t i = 0; i < count; ++i) query.args.emplace_back(std::string(kLocatorQuery[i]));
    if (const auto output = command_output(query)) {
      if (auto folder = first_answer(*output)) return text_path(*folder);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> find_tool(std::optional<std::string_view> search, std::string_view name,
                                  const fs::path& candidate) {
  if (is_file(candidate)) return candidate;
  return find_on_path(name, search);
}

Result<Toolchain> find_build_tools() {
  const auto program_files = platform::env_var("ProgramFiles(x86)");
  const fs::path base = text_path(program_files.value_or("C:\\Program Files (x86)"));
  // vswhere.exe is installed at this fixed place whatever folder Visual Studio itself is in, so
  // its absence is reported as Visual Studio missing.
  const fs::path locator = platform::join_windows(base, "Microsoft Visual Studio\\Installer\\vswhere.exe");
  if (!is_file(locator)) return std::unexpected(visual_studio_missing());
  const auto vs_dir = locate_installation(locator);
  if (!vs_dir) return std::unexpected(visual_studio_missing());

  const fs::path script = platform::join_windows(*vs_dir, "Common7\\Tools\\VsDevCmd.bat");
  if (!is_file(script)) return std::unexpected(path_text(script) + " is missing");
  auto prompt = developer_prompt_command(script, kNativePathStyle);
  if (!prompt) return std::unexpected(prompt.error());
  const auto output = command_output(*prompt);
  if (!output) return std::unexpected("could not run " + path_text(script));
  EnvList env = parse_set_output(*output);
  // A script that ran but left no PATH counts as a failure. The check also makes it valid to
  // dereference path_value below.
  if (!path_value(env)) return std::unexpected("VsDevCmd.bat produced no environment");

  const fs::path llvm = platform::join_windows(*vs_dir, "VC\\Tools\\Llvm\\x64\\bin");
  // This comes before search is copied, so that the lookups see the LLVM folder first. A folder
  // that does not exist is not added.
  if (platform::file_type(llvm) == platform::FileType::directory) prepend_to_path(env, llvm);
  const std::string search = *path_value(env);
  const fs::path cmake_tools = platform::join_windows(*vs_dir, "Common7\\IDE\\CommonExtensions\\Microsoft\\CMake");

  Toolchain tools;
  tools.vs_dir = *vs_dir;
  // Each row ties a field of tools to its name, its expected place and its own failure text. The
  // rows are tried in order, so when both clang and Ninja are absent the clang message is the one
  // shown.
  const struct {
    fs::path* field;
    std::string_view name;
    fs::path candidate;
    std::string missing;
  } wanted[] = {
      {&tools.cc, "clang", platform::join_windows(llvm, "clang.exe"), std::string(kClangMissing)},
      {&tools.cxx, "clang++", platform::join_windows(llvm, "clang++.exe"), std::string(kClangMissing)},
      {&tools.cmake, "cmake", platform::join_windows(cmake_tools, "CMake\\bin\\cmake.exe"),
       "CMake was not found (add \"C++ CMake tools for Windows\" in the Visual Studio Installer)"},
      {&tools.ninja, "ninja", platform::join_windows(cmake_tools, "Ninja\\ninja.exe"),
       "Ninja was not found (add \"C++ CMake tools for Windows\" in the Visual Studio Installer)"},
  };
  for (const auto& tool : wanted) {
    auto found = find_tool(search, tool.name, tool.candidate);
    if (!found) return std::unexpected(tool.missing);
    *tool.field = std::move(*found);
  }
  // The environment is moved only now, after the lookups. It keeps the LLVM folder in PATH, so a
  // build started with it finds that folder's programs first.
  tools.env = std::move(env);
  return tools;
}

}  // namespace installer
