// Runs the installer's tool discovery in a process of its own, so that the
// tests choose its environment and read what it prints:
//   [--unset NAME]... find-python CHECKOUT MAJOR MINOR [PYTHON]
//       "Python M.m" and each argument of the interpreter's command a line
//   [--unset NAME]... candidates
//       each python.exe found on the disk, a line each
//   [--unset NAME]... setup-python ROOT [PYTHON]
//       the setup's own output, then "venv python: PATH"
//   [--unset NAME]... build-tools
//       "vs_dir: ", "cc: ", "cxx: ", "cmake: ", "ninja: " lines, then
//       "env: NAME=VALUE" for each environment entry in order
// A failure prints "error: " and the text, and exits with 1.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

#include "toml/manifest.h"
#include "toolchain/python_discovery.h"
#include "toolchain/python_env.h"
#include "toolchain/visual_studio.h"
#include "util/console.h"
#include "util/files.h"
#include "util/text.h"

namespace {

using namespace installer;

void unset_variable(const std::string& name) {
#ifdef _WIN32
  const std::u16string wide = utf8_to_utf16(name);
  SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr);
#else
  ::unsetenv(name.c_str());
#endif
}

int fail(const std::string& error) {
  print("error: " + error + "\n");
  return 1;
}

std::optional<fs::path> optional_path(const std::vector<std::string>& args, size_t index) {
  if (index < args.size()) return text_path(args[index]);
  return std::nullopt;
}

int find_python_command(const std::vector<std::string>& args) {
  if (args.size() < 3) return 100;
  const auto found = find_python(optional_path(args, 3), static_cast<uint32_t>(std::stoul(args[1])),
                                 static_cast<uint32_t>(std::stoul(args[2])), text_path(args[0]));
  if (!found) return fail(found.error());
  print("Python " + std::to_string(found->major) + "." + std::to_string(found->minor) + "\n");
  for (const std::string& arg : found->argv) print(arg + "\n");
  return 0;
}

int setup_python_command(const std::vector<std::string>& args) {
  if (args.empty()) return 100;
  InstallerContext context;
  context.options.python = optional_path(args, 1);
  context.root = full_path(text_path(args[0]));
  context.installer = join_rel(context.root, "installer");
  auto manifest = load_manifest(join_rel(context.installer, "tovin2-installer.toml"));
  if (!manifest) return fail(manifest.error());
  context.manifest = std::move(*manifest);
  const auto vpy = setup_python(context);
  if (!vpy) return fail(vpy.error());
  print("venv python: " + path_text(*vpy) + "\n");
  return 0;
}

int build_tools_command() {
  const auto tools = find_build_tools();
  if (!tools) return fail(tools.error());
  print("vs_dir: " + (tools->vs_dir ? path_text(*tools->vs_dir) : std::string()) + "\n");
  print("cc: " + path_text(tools->cc) + "\n");
  print("cxx: " + path_text(tools->cxx) + "\n");
  print("cmake: " + path_text(tools->cmake) + "\n");
  print("ninja: " + path_text(tools->ninja) + "\n");
  for (const auto& [name, value] : tools->env) print("env: " + name + "=" + value + "\n");
  return 0;
}

int run(std::vector<std::string> args) {
  while (args.size() >= 2 && args[0] == "--unset") {
    unset_variable(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return 100;
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "find-python") return find_python_command(args);
  if (command == "candidates") {
    for (const fs::path& path : python_candidates()) print(path_text(path) + "\n");
    return 0;
  }
  if (command == "setup-python") return setup_python_command(args);
  if (command == "build-tools") return build_tools_command();
  return 100;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(installer::arguments_text(argc, argv)); }
#else
int main(int argc, char** argv) { return run(installer::arguments_text(argc, argv)); }
#endif
