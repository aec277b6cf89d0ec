/*
 * Runs shell commands for the tests and returns their exit status and output. CommandLine quotes
 * words into a line, RunShell sends both streams to temporary files and reads them back after the
 * command ends, and RunInTerminal wraps the line in script(1) and passes it to RunShell.
 */
#include "process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace corvane::testing {
namespace {

// The inner block closes the file before it is removed. A file that cannot be opened gives an
// empty text.
std::string ReadAndRemove(const std::filesystem::path& path) {
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return text;
}

// The process id and the atomic counter keep names apart between processes and threads.
std::filesystem::path TempPath(std::string_view what) {
  static std::atomic<int> counter = 0;
  return std::filesystem::path(::testing::TempDir()) /
         ("corvane-run-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "." +
          std::string(what));
}

std::string WithoutCarriageReturnsBeforeNewlines(std::string text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

// The text as one single-quoted shell word.
std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string CommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line = ShellQuote(program);
  for (const std::string& arg : args) line += " " + ShellQuote(arg);
  return line;
}

ProcessResult RunShell(const std::string& command) {
  const auto out = TempPath("out");
  const auto err = TempPath("err");
  // The parentheses make the redirections cover the whole command, such as both sides of an &&.
  const std::string line = "( " + command + " ) </dev/null >" + ShellQuote(out.string()) + " 2>" +
                           ShellQuote(err.string());
  const int raw = std::system(line.c_str());
  ProcessResult result;
  result.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
  result.out = ReadAndRemove(out);
  result.err = ReadAndRemove(err);
  return result;
}

ProcessResult RunInTerminal(const std::string& command) {
  // With -e, script returns the command's own exit status.
  ProcessResult result = RunShell("script -qec " + ShellQuote(command) + " /dev/null");
  result.out = WithoutCarriageReturnsBeforeNewlines(std::move(result.out));
  return result;
}

}  // namespace corvane::testing
