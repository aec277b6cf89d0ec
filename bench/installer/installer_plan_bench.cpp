// Compares the local side of update planning, the git blob id of every
// file of a 20,000-file checkout (entry_needs_download, as plan_update
// calls it), with `git hash-object --stdin-paths` over the same files, and
// prints the speed ratio (at least 0.5 is the goal). Both run once first,
// so that the files are in the page cache for the measured runs.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/platform.h"
#include "update/blob_id.h"
#include "update/planning.h"
#include "util/child_process.h"
#include "util/files.h"

namespace fs = std::filesystem;
using namespace installer;

namespace {

constexpr int kFiles = 20000;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("installer_plan_bench_" + std::to_string(::getpid()));
  fs::remove_all(root);
  std::mt19937 random(20000);
  std::vector<PlanEntry> entries;
  std::string paths;
  uint64_t bytes = 0;
  for (int i = 0; i < kFiles; ++i) {
    // Source-like sizes: mostly a few KB, some up to 64 KB.
    const size_t size = random() % 8 == 0 ? 16384 + random() % 49152 : 256 + random() % 8192;
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>('a' + random() % 26);
    const std::string rel = "src/d" + std::to_string(i % 200) + "/f" + std::to_string(i) + ".cpp";
    const fs::path file = join_rel(root, rel);
    if (!write_file_atomic(file, content)) return 1;
    entries.push_back(PlanEntry{rel, rel, git_blob_id(content), size});
    paths += file.string() + "\n";
    bytes += size;
  }

  ProcessCommand git;
  git.program = "git";
  git.args = {"hash-object", "--no-filters", "--stdin-paths"};
  git.stdin_mode = StdioMode::pipe;
  git.stdout_mode = StdioMode::pipe;
  const auto run_git = [&] {
    size_t lines = 0;
    platform::StreamSinks sinks;
    sinks.input = paths;
    sinks.on_stdout = [&lines](std::string_view out) {
      for (const char c : out) lines += c == '\n';
    };
    const auto start = std::chrono::steady_clock::now();
    const auto code = platform::run_process(git, sinks);
    const double took = seconds_since(start);
    if (!code || *code != 0 || lines != entries.size()) std::printf("git hash-object failed\n");
    return took;
  };
  const auto run_plan = [&] {
    size_t stale = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const PlanEntry& entry : entries) stale += entry_needs_download(root, entry);
    const double took = seconds_since(start);
    if (stale != 0) std::printf("%zu files were taken as changed\n", stale);
    return took;
  };

  run_git();
  run_plan();
  double ours = 1e9;
  double theirs = 1e9;
  for (int round = 0; round < 3; ++round) {
    ours = std::min(ours, run_plan());
    theirs = std::min(theirs, run_git());
  }
  std::printf("%d files, %.1f MB\n", kFiles, static_cast<double>(bytes) / 1048576.0);
  std::printf("planning (blob ids of the local files): %.3f s\n", ours);
  std::printf("git hash-object --stdin-paths:          %.3f s\n", theirs);
  std::printf("speed ratio (git time / planning time): %.2f (goal: at least 0.5)\n", theirs / ours);
  fs::remove_all(root);
  return 0;
}
