/*
 * Writes test files and runs child programs: run_sibling builds a command for a program beside the
 * test executable and passes it to capture, which pipes all three streams and returns exit code
 * and output.
 */
#include "test_support.h"

#include <fstream>

#include "platform/platform.h"
#include "util/text.h"

namespace installer {
namespace fs = std::filesystem;
}  // namespace installer

namespace installer::test {

fs::path TempDirTest::write(std::string_view rel, std::string_view bytes) const {
  const fs::path path = dir / text_path(rel);
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so the file is closed, with its bytes written out, before the path
  // is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

fs::path sibling_program(std::string_view name) {
#ifdef _WIN32
  const std::string file = std::string(name) + ".exe";
#else
  const std::string file(name);
#endif
  return platform::current_executable()->parent_path() / file;
}

Captured capture(ProcessCommand command, std::string_view input) {
  // Replaces the stream modes the caller may have set.
  command.stdin_mode = StdioMode::pipe;
  command.stdout_mode = StdioMode::pipe;
  command.stderr_mode = StdioMode::pipe;
  Captured out;
  platform::StreamSinks sinks;
  sinks.input = input;
  sinks.on_stdout = [&](std::string_view bytes) { out.out += bytes; };
  sinks.on_stderr = [&](std::string_view bytes) { out.err += bytes; };
  const auto code = platform::run_process(command, sinks);
  EXPECT_TRUE(code.has_value()) << (code ? "" : code.error().text);
  // A failed start marks the test as failed without ending it. The code then becomes 0xFFFFFFFF,
  // so it cannot pass for an exit code of 0.
  out.code = code.value_or(~0u);
  return out;
}

Captured run_sibling(std::string_view name, std::vector<ProcessArg> args, const EnvList& env,
                     const std::optional<fs::path>& cwd) {
  ProcessCommand command;
  command.program = sibling_program(name);
  command.args = std::move(args);
  command.env = env;
  command.cwd = cwd;
  return capture(std::move(command));
}

bool host_tools_available() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

}  // namespace installer::test
