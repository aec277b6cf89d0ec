// A stand-in for the programs the launcher starts, for the launcher's tests.
//
// Started with "update" first it plays the installer: it records its
// arguments and working folder in stand-in-installer.log beside itself and
// prints the variables STAND_IN_CHECK_OUT and STAND_IN_CHECK_ERR to its
// standard output and error. Otherwise it plays the game: it records its
// working folder, its arguments and every variable whose name begins with
// TOVIN_TEST_ in stand-in-game.log beside itself, and writes a line to each
// output stream. Each log is written whole, through a rename, once the
// output streams are flushed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

std::vector<std::string> environment() {
  std::vector<std::string> entries;
#ifdef _WIN32
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      entries.push_back(launcher::utf16_to_utf8_lossy(std::u16string(text.begin(), text.end())));
    }
    FreeEnvironmentStringsW(block);
  }
#else
  for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
#endif
  return entries;
}

std::string variable(const std::string& name) {
  for (const std::string& entry : environment()) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return {};
}

void write_log(const fs::path& path, const std::string& text) {
  fs::path temporary = path;
  temporary += ".tmp";
  std::ofstream(temporary, std::ios::binary) << text;
  fs::rename(temporary, path);
}

int run(const std::vector<std::string>& args) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const fs::path folder = launcher::text_path(args[0]).parent_path();
  std::string log = "cwd=" + launcher::path_text(fs::current_path()) + "\n";
  for (size_t i = 1; i < args.size(); ++i) log += "arg=" + args[i] + "\n";
  if (args.size() > 1 && args[1] == "update") {
    const std::string out = variable("STAND_IN_CHECK_OUT");
    const std::string err = variable("STAND_IN_CHECK_ERR");
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    write_log(folder / "stand-in-installer.log", log);
    return 0;
  }
  for (const std::string& entry : environment()) {
    if (entry.starts_with("TOVIN_TEST_")) log += "env=" + entry + "\n";
  }
  std::fputs("the game's output\n", stdout);
  std::fputs("the game's errors\n", stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  write_log(folder / "stand-in-game.log", log);
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const std::wstring_view arg(argv[i]);
    args.push_back(launcher::utf16_to_utf8_lossy(std::u16string(arg.begin(), arg.end())));
  }
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv, argv + argc)); }
#endif
