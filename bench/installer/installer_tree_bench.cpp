// The check of install that sees whether regeneration can be skipped:
// tree_matches_patch_set over a checkout of 20,000 generated files, against
// sha256sum hashing the same files, both warm, in one run. Prints the
// ratio (goal: under 3).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hash/hash.h"
#include "pipeline/patch_set.h"
#include "platform/platform.h"
#include "util/text.h"

namespace fs = std::filesystem;
using namespace installer;

namespace {

// 200 folders of 100 files give the 20,000 entries.
constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

// Generated-looking sources of 2 to 30 KB.
PatchSet make_tree(const fs::path& root, uint64_t& bytes) {
  // The fixed seed repeats the same tree on each run with the same standard library, which keeps
  // results comparable.
  std::mt19937 random(20000);
  PatchSet set;
  std::string text;
  for (int folder = 0; folder < kFolders; ++folder) {
    const std::string dir = "gen/part" + std::to_string(folder);
    fs::create_directories(root / dir);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      // A lower bound: the loop below adds whole lines until it is reached, so a file may exceed
      // it by part of a line.
      const size_t size = std::uniform_int_distribution<size_t>(2048, 30720)(random);
      text.clear();
      while (text.size() < size) {
        text += "  ctx.r" + std::to_string(random() % 32) + ".u64 = ctx.r" + std::to_string(random() % 32) +
                ".u64 + " + std::to_string(random() % 4096) + ";\n";
      }
      const std::string rel = dir + "/ppc_recomp." + std::to_string(file) + ".cpp";
      // The temporary stream is flushed and closed at the end of this statement, so the file is
      // complete before anything reads it.
      std::ofstream(root / rel, std::ios::binary) << text;
      // The hash comes from the text in memory, not from the file, so a file written badly shows
      // up later as a mismatch.
      set.entries.push_back({rel, std::nullopt, sha256_hex(text)});
      bytes += text.size();
    }
  }
  return set;
}

// Returns only the time; a callable hands its outcome back through the variables it captures.
template <typename F>
double best_seconds(F&& run) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / "installer_tree_bench";
  fs::remove_all(root);
  uint64_t bytes = 0;
  const PatchSet set = make_tree(root, bytes);

  ProcessCommand sha256sum;
  sha256sum.program = "sha256sum";
  // The entries' paths are relative, such as gen/part0/ppc_recomp.0.cpp, and resolve only with the
  // tree's root as working folder. All of them go to a single sha256sum process, so its start-up
  // cost is paid once per run.
  sha256sum.cwd = root;
  sha256sum.stdout_mode = StdioMode::null_device;
  for (const PatchEntry& entry : set.entries) sha256sum.args.emplace_back(entry.path);

  bool matched = false;
  // An error from the check counts as a mismatch. In the same way, the 1 in `reference` turns a
  // process that could not be run into a failed one.
  const auto ours = [&] { matched = tree_matches_patch_set(root, set).value_or(false); };
  bool hashed = false;
  const auto reference = [&] { hashed = platform::run_process(sha256sum, {}).value_or(1) == 0; };
  ours();  // warm the file cache
  reference();
  const double ours_seconds = best_seconds(ours);
  const double reference_seconds = best_seconds(reference);
  // Removing the tree before the results are checked means a failed check leaves no files behind
  // either.
  fs::remove_all(root);
  if (!matched || !hashed) {
    std::fprintf(stderr, "the check failed (matched %d, sha256sum ran %d)\n", matched, hashed);
    return 1;
  }
  std::printf("tree_matches_patch_set: %zu files, %.1f MB\n", set.entries.size(), bytes / 1048576.0);
  std::printf("  tree_matches_patch_set  %.3f s\n", ours_seconds);
  std::printf("  sha256sum               %.3f s\n", reference_seconds);
  // Above 1 the check is slower than sha256sum: 0.30 s against 0.15 s prints 2.00x.
  std::printf("  ratio                   %.2fx (goal: under 3x)\n", ours_seconds / reference_seconds);
  return 0;
}
