// A child program for the installer's process tests. The first argument
// names what it does:
//   args A B ...   prints each further argument on a line of its own
//   exit N         exits with code N
//   streams O E    writes O to standard output and E to standard error
//   big N          writes N bytes to each of standard output and error
//   env NAME       prints the variable's value, or "<unset>"
//   cwd            prints the working folder
//   echo           copies standard input to standard output
//   ask PROMPT     asks with the installer's ask_line and prints [answer]
#include <cstdlib>
#include <string>
#include <vector>

#include "util/console.h"
#include "platform/platform.h"
#include "util/text.h"

namespace {

int run(const std::vector<std::string>& args) {
  using namespace installer;
  if (args.empty()) return 100;
  const std::string& mode = args[0];
  if (mode == "args") {
    for (size_t i = 1; i < args.size(); ++i) print(args[i] + "\n");
  } else if (mode == "exit" && args.size() == 2) {
    return static_cast<int>(std::strtol(args[1].c_str(), nullptr, 10));
  } else if (mode == "streams" && args.size() == 3) {
    print(args[1]);
    print_error(args[2]);
  } else if (mode == "big" && args.size() == 2) {
    const std::string block(static_cast<size_t>(std::strtoul(args[1].c_str(), nullptr, 10)), 'x');
    print(block);
    print_error(block);
  } else if (mode == "env" && args.size() == 2) {
    print(platform::env_var(args[1]).value_or("<unset>"));
  } else if (mode == "cwd") {
    print(path_text(*platform::current_directory()));
  } else if (mode == "echo") {
    while (auto line = platform::read_stdin_line()) print(*line);
  } else if (mode == "ask" && args.size() == 2) {
    print("[" + ask_line(args[1]) + "]");
  } else {
    return 100;
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(installer::arguments_text(argc, argv)); }
#else
int main(int argc, char** argv) { return run(installer::arguments_text(argc, argv)); }
#endif
