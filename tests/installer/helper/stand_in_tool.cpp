// A stand-in for an outside program (py, python, vswhere, ...) in the
// installer's tests, run as a copy named after that program. Beside the
// copy, "<copy>.answers" says what it does, one rule a line: the words that
// the arguments must be (a last word "*" stands for any rest), a tab, and
// the action:
//   print TEXT   prints TEXT ("\n", "\r", "\t" and "\\" escaped), exits 0
//   exit N       exits with code N
//   venv         for "... -m venv DIR": makes DIR's interpreter, a copy of this
//                program with the same answers
//   touch PATH   creates the file PATH (and its folders) if it is missing,
//                exits 0
// The first rule that fits decides; when none fits it exits with 9. Every
// run first appends its arguments, joined with spaces, as one line to
// "<copy>.log".
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "util/console.h"
#include "util/files.h"
#include "util/text.h"

namespace {

using namespace installer;

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool fits(const std::vector<std::string>& pattern, const std::vector<std::string>& args) {
  if (!pattern.empty() && pattern.back() == "*") {
    if (args.size() < pattern.size() - 1) return false;
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
      if (pattern[i] != args[i]) return false;
    }
    return true;
  }
  return pattern == args;
}

std::string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
  }
  return out;
}

int make_venv(const fs::path& self, const std::string& answers, const std::string& folder) {
  const fs::path python = platform::join_windows(text_path(folder), "Scripts\\python.exe");
  if (!create_dir_all(python.parent_path())) return 20;
  if (!platform::copy_file(self, python)) return 21;
  if (!platform::write_file(text_path(path_text(python) + ".answers"), answers)) return 22;
  return 0;
}

int touch(const fs::path& file) {
  if (platform::file_type(file)) return 0;
  if (!create_dir_all(file.parent_path())) return 23;
  return platform::write_file(file, "") ? 0 : 24;
}

int run(const std::vector<std::string>& args) {
  const auto self = platform::current_executable();
  if (!self) return 30;
  const std::string base = path_text(*self);

  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
  const fs::path log = text_path(base + ".log");
  const std::string logged = platform::read_file(log).value_or("");
  if (!platform::write_file(log, logged + line + "\n")) return 31;

  const std::string answers = platform::read_file(text_path(base + ".answers")).value_or("");
  std::string_view rest = answers;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view rule = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const size_t tab = rule.find('\t');
    if (tab == std::string_view::npos || !fits(words(rule.substr(0, tab)), args)) continue;
    const std::string_view action = rule.substr(tab + 1);
    if (action.starts_with("print ")) {
      print(unescape(action.substr(6)));
      return 0;
    }
    if (action.starts_with("exit ")) return std::atoi(std::string(action.substr(5)).c_str());
    if (action == "venv" && !args.empty()) return make_venv(*self, answers, args.back());
    if (action.starts_with("touch ")) return touch(text_path(action.substr(6)));
    return 32;
  }
  return 9;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(installer::arguments_text(argc, argv)); }
#else
int main(int argc, char** argv) { return run(installer::arguments_text(argc, argv)); }
#endif
