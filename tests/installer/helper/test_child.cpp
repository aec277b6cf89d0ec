// A child program for the installer's process tests. The first argument
// names what it does:
//   args A B ...   prints each further argument on a line of its own
//   exit N         exits with code N
//   streams O E [N]
//                  writes O to standard output and E to standard error,
//                  then exits with code N (0 without it)
//   big N          writes N bytes to each of standard output and error
//   env NAME       prints the variable's value, or "<unset>"
//   cwd            prints the working folder
//   echo           copies standard input to standard output
//   ask PROMPT     asks with the installer's ask_line and prints [answer]
//   append FILE T  appends the line T to FILE
//   fail-if MARKER with MARKER: removes it and exits with 1 (a step that
//                  fails once); without it: does nothing
//   kill-parent-once MARKER
//                  without MARKER: creates it and kills the parent process
//                  at once; with it: does nothing
//   flood N CODE   writes N ninja-style lines, spread over both streams
//                  (progress lines, "FAILED: " lines and compiler errors),
//                  then exits with CODE
//   save-env FILE NAME...
//                  writes "NAME=value" (or "NAME unset") lines to FILE
//   pipeline ROOT HASH [regen]
//                  runs the pipeline of ROOT's manifest for that executable
//                  hash and prints the failed optional steps or the error
//   apply-patches ROOT PATTERN...
//                  applies ROOT's patch set, the patterns standing for the
//                  outputs of failed optional steps, and prints the error
//   run-logged LOG PROGRAM ARGS...
//                  runs the command through the build runner, then prints
//                  the result and the peak memory use ("peak-kb N") to
//                  standard error
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pipeline/build_runner.h"
#include "pipeline/patch_set.h"
#include "pipeline/placeholders.h"
#include "pipeline/steps.h"
#include "platform/platform.h"
#include "toml/manifest.h"
#include "util/console.h"
#include "util/files.h"
#include "util/text.h"

namespace {

void kill_parent() {
#ifdef _WIN32
  const DWORD self = GetCurrentProcessId();
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID != self) continue;
    const HANDLE parent = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ParentProcessID);
    TerminateProcess(parent, 137);
    WaitForSingleObject(parent, 10000);
    CloseHandle(parent);
  }
  CloseHandle(snapshot);
#else
  ::kill(::getppid(), SIGKILL);
#endif
}

uint64_t peak_kb() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakWorkingSetSize / 1024;
#else
  // The high-water mark of this program's own memory (ru_maxrss would
  // also count what the parent had in use when it started this one).
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  return 0;
#endif
}

// Lines in blocks, so that a million of them cost few writes.
void flood(uint64_t lines) {
  using namespace installer;
  std::string out;
  std::string err;
  char line[160];
  for (uint64_t i = 1; i <= lines; ++i) {
    const auto n = static_cast<unsigned long long>(i);
    const auto total = static_cast<unsigned long long>(lines);
    switch (i % 4) {
      case 0:
        out.append(line, std::snprintf(line, sizeof line,
                                       "[%llu/%llu] Building CXX object gen/ppc_recomp.%llu.cpp.obj\n", n, total, n));
        break;
      case 1:
        err.append(line, std::snprintf(line, sizeof line, "[%llu/%llu] Linking CXX executable game.exe\r\n", n, total));
        break;
      case 2:
        out.append(line, std::snprintf(line, sizeof line, "FAILED: gen/ppc_recomp.%llu.cpp.obj\n", n));
        break;
      default:
        err.append(line, std::snprintf(line, sizeof line, "gen/x.cpp(%llu): error: something went wrong\n", n));
        break;
    }
    if (out.size() > 65536) print(std::exchange(out, {}));
    if (err.size() > 65536) print_error(std::exchange(err, {}));
  }
  print(out);
  print_error(err);
}

int run_pipeline_of(const std::vector<std::string>& args) {
  using namespace installer;
  const std::filesystem::path root = text_path(args[1]);
  auto manifest = load_manifest(join_rel(root, "installer/tovin2-installer.toml"));
  if (!manifest) {
    print("manifest: " + manifest.error() + "\n");
    return 2;
  }
  const PlaceholderContext context = base_placeholders(*manifest, root, join_rel(root, "installer"));
  const auto failed = run_pipeline(*manifest, root, context, args[2], args.size() > 3 && args[3] == "regen");
  if (!failed) {
    print("pipeline error: " + failed.error() + "\n");
    return 1;
  }
  for (const std::string& id : *failed) print("failed optional: " + id + "\n");
  return 0;
}

int apply_patches_of(const std::vector<std::string>& args) {
  using namespace installer;
  const std::filesystem::path root = text_path(args[1]);
  auto manifest = load_manifest(join_rel(root, "installer/tovin2-installer.toml"));
  auto set = read_patch_set(join_rel(root, "installer/generated.lock"));
  if (!manifest || !set || !*set) {
    print("setup failed\n");
    return 2;
  }
  const std::vector<std::string> failed_outputs(args.begin() + 2, args.end());
  const auto applied = apply_patch_set(*manifest, root, join_rel(root, "installer"), **set, failed_outputs);
  if (!applied) print("error: " + applied.error() + "\n");
  return applied ? 0 : 1;
}

int run_logged_of(const std::vector<std::string>& args) {
  using namespace installer;
  ProcessCommand command;
  command.program = text_path(args[2]);
  for (size_t i = 3; i < args.size(); ++i) command.args.emplace_back(args[i]);
  const auto result = run_logged(command, text_path(args[1]));
  print_error((result ? std::string("ok") : "error: " + result.error()) + "\n");
  print_error("peak-kb " + std::to_string(peak_kb()) + "\n");
  return result ? 0 : 1;
}

int run(const std::vector<std::string>& args) {
  using namespace installer;
  if (args.empty()) return 100;
  const std::string& mode = args[0];
  if (mode == "args") {
    for (size_t i = 1; i < args.size(); ++i) print(args[i] + "\n");
  } else if (mode == "exit" && args.size() == 2) {
    return static_cast<int>(std::strtol(args[1].c_str(), nullptr, 10));
  } else if (mode == "streams" && (args.size() == 3 || args.size() == 4)) {
    print(args[1]);
    print_error(args[2]);
    if (args.size() == 4) return static_cast<int>(std::strtol(args[3].c_str(), nullptr, 10));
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
  } else if (mode == "append" && args.size() == 3) {
    std::ofstream(text_path(args[1]), std::ios::binary | std::ios::app) << args[2] << "\n";
  } else if (mode == "fail-if" && args.size() == 2) {
    if (!platform::file_type(text_path(args[1]))) return 0;
    (void)platform::remove_file(text_path(args[1]));
    return 1;
  } else if (mode == "kill-parent-once" && args.size() == 2) {
    if (platform::file_type(text_path(args[1]))) return 0;
    std::ofstream(text_path(args[1])) << "killed\n";
    kill_parent();
  } else if (mode == "flood" && args.size() == 3) {
    flood(std::strtoull(args[1].c_str(), nullptr, 10));
    return static_cast<int>(std::strtol(args[2].c_str(), nullptr, 10));
  } else if (mode == "save-env" && args.size() >= 3) {
    std::ofstream saved(text_path(args[1]), std::ios::binary);
    for (size_t i = 2; i < args.size(); ++i) {
      const auto value = platform::env_var(args[i]);
      saved << args[i] << (value ? "=" + *value : std::string(" unset")) << "\n";
    }
  } else if (mode == "pipeline" && (args.size() == 3 || args.size() == 4)) {
    return run_pipeline_of(args);
  } else if (mode == "apply-patches" && args.size() >= 2) {
    return apply_patches_of(args);
  } else if (mode == "run-logged" && args.size() >= 3) {
    return run_logged_of(args);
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
