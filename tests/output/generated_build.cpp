/*
 * Turns a generated output folder into a running check program by driving external tools one after
 * the other. CMake and Ninja compile the generated sources into loose objects and leave their
 * paths in objects.txt; the check source is compiled separately with the host compiler, which then
 * links everything. Each command goes through one helper that adds to a shared log, and the first
 * failure ends the chain with `ok` still false.
 */
#include "output/generated_build.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "output/tool_run.h"

namespace zav::codegen::testing_support {
namespace {

namespace fs = std::filesystem;

// Makes a quoted CMake argument, in which a bare quote would end the text, a backslash start an
// escape and a dollar sign a variable reference: a$b becomes "a\$b".
std::string CmakeQuoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\' || c == '$') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The generated sources, compiled by CMake with clang++.
std::string ProjectText(const fs::path& output_folder) {
  std::string flags;
  for (const std::string& flag : SplitFlags(OUTPUT_COMPILE_FLAGS)) flags += " " + CmakeQuoted(flag);
  std::ostringstream text;
  // An OBJECT library is compiled but not linked, so unresolved symbols do not matter yet. CMake
  // writes objects.txt into the build folder when it generates, one object path per line.
  text << "cmake_minimum_required(VERSION 3.20)\n"
       << "project(generated_check CXX)\n"
       << "include(" << CmakeQuoted((output_folder / "sources.cmake").string()) << ")\n"
       << "add_library(generated OBJECT ${GENERATED_SOURCES})\n"
       << "target_include_directories(generated PRIVATE " << CmakeQuoted(output_folder.string()) << ")\n"
       << "target_compile_options(generated PRIVATE" << flags << " -Wall -Wextra)\n"
       << "file(GENERATE OUTPUT objects.txt CONTENT \"$<JOIN:$<TARGET_OBJECTS:generated>,\\n>\")\n";
  return text.str();
}

// The check program stands for the game's host code, which is built with
// the toolkit's own compiler and language level and may include any
// runtime header.
std::vector<std::string> HostCompile(const fs::path& source, const fs::path& output_folder, const fs::path& object) {
  std::vector<std::string> argv = {OUTPUT_HOST_LINKER, "-std=c++23", "-c", source.string(), "-o", object.string(),
                                   "-I" + output_folder.string()};
  // Only include paths and defines are taken over; the other flags belong to generated code and
  // could contradict the language level set above.
  for (const std::string& flag : SplitFlags(OUTPUT_COMPILE_FLAGS)) {
    if (flag.starts_with("-I") || flag.starts_with("-D")) argv.push_back(flag);
  }
  return argv;
}

bool Step(GeneratedBuild& build, const std::vector<std::string>& argv) {
  const ToolRun run = RunTool(argv);
  build.log += "$ " + argv.front() + "\n" + run.output;
  return run.status == 0;
}

}  // namespace

std::string MissingBuildTools() {
  std::string missing;
  if (std::string(OUTPUT_CLANGXX).empty()) missing += "clang++ ";
  if (RunTool({"ninja", "--version"}).status != 0) missing += "ninja ";
  return missing;
}

GeneratedBuild BuildAndRunGenerated(const fs::path& output_folder, const std::string& check_main,
                                    const fs::path& work_dir) {
  GeneratedBuild build;
  // The work folder is wiped first, so no stale object or program can pass for a new one; it must
  // not contain the output folder.
  fs::remove_all(work_dir);
  fs::create_directories(work_dir);
  const fs::path main_file = work_dir / "check_main.cpp";
  // The unnamed streams close at the end of their statements, so both files are complete before
  // CMake starts.
  std::ofstream(main_file) << check_main;
  std::ofstream(work_dir / "CMakeLists.txt") << ProjectText(fs::absolute(output_folder));

  const fs::path build_dir = work_dir / "build";
  if (!Step(build, {OUTPUT_CMAKE, "-S", work_dir.string(), "-B", build_dir.string(), "-G", "Ninja",
                    "-DCMAKE_CXX_COMPILER=" + std::string(OUTPUT_CLANGXX)}) ||
      !Step(build, {OUTPUT_CMAKE, "--build", build_dir.string()}) ||
      !Step(build, HostCompile(main_file, fs::absolute(output_folder), work_dir / "check_main.o"))) {
    return build;
  }

  std::vector<std::string> link = {OUTPUT_HOST_LINKER, "-o", (work_dir / "check").string(),
                                   (work_dir / "check_main.o").string()};
  std::ifstream objects(build_dir / "objects.txt");
  for (std::string object; std::getline(objects, object);) {
    if (!object.empty()) link.push_back(object);
  }
  // Libraries follow the objects because a linker that reads from left to right takes from an
  // archive just what earlier inputs still need.
  for (const std::string& item : SplitFlags(OUTPUT_LINK_ITEMS)) link.push_back(item);
  build.ok = Step(build, link) && Step(build, {(work_dir / "check").string()});
  return build;
}

}  // namespace zav::codegen::testing_support
