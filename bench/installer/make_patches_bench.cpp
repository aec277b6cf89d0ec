// Making the patch set against diff -ruN, in one run. A fresh tree of
// 5,000 generated sources (1 to 16 KB each) and a development tree that
// is the same with 50 files edited: make_patches (listing, reading and
// hashing both trees, diffing, writing the patches and generated.lock)
// against `diff -ruN` between the same two folders, both warm, best of
// three each. Prints the ratio (goal: under 3).
//
// Memory: a pair of 50 MB sources with 200 scattered edits goes through
// make_patches in a child process of its own and, as the reference,
// through reading both files and unified_diff alone in another; both
// peaks are printed beside the size of the pair.
//
//   make_patches_bench [SCRATCH_FOLDER]   (default: the system's temp folder)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "diff/diff.h"
#include "pipeline/make_patches.h"
#include "platform/platform.h"
#include "toml/manifest.h"
#include "util/child_process.h"
#include "util/text.h"

namespace fs = std::filesystem;
using namespace installer;

namespace {

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;
constexpr int kEdited = 50;
constexpr size_t kPairBytes = 50u * 1024 * 1024;

PortManifest bench_manifest() {
  auto manifest = build_manifest(
      "[game]\ntitle = 'T'\n[layout]\nport = 'port'\ntoolkit = 'kit'\n[python]\n"
      "[generated]\ninclude = ['gen/']\n[build]\nexe = 'x'\n[launch]\nname = 'n'\n");
  if (!manifest) {
    std::fprintf(stderr, "%s\n", manifest.error().c_str());
    std::exit(1);
  }
  return *manifest;
}

std::string source_text(std::mt19937& random, size_t size) {
  std::string text;
  text.reserve(size + 64);
  while (text.size() < size) {
    text += "  ctx.r" + std::to_string(random() % 32) + ".u64 = ctx.r" + std::to_string(random() % 32) +
            ".u64 + " + std::to_string(random() % 4096) + ";\n";
  }
  return text;
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Changes a few lines spread over the text.
std::string edited(std::string text, std::mt19937& random, int edits) {
  for (int i = 0; i < edits; ++i) {
    const size_t at = text.find('\n', random() % text.size());
    if (at == std::string::npos) continue;
    text.insert(at + 1, "  // port: edit " + std::to_string(i) + "\n");
  }
  return text;
}

uint64_t make_trees(const fs::path& fresh, const fs::path& root) {
  std::mt19937 random(5000);
  uint64_t bytes = 0;
  int file_number = 0;
  for (int folder = 0; folder < kFolders; ++folder) {
    for (int file = 0; file < kFilesPerFolder; ++file, ++file_number) {
      const std::string rel = "gen/part" + std::to_string(folder) + "/ppc_recomp." + std::to_string(file) + ".cpp";
      const std::string text = source_text(random, std::uniform_int_distribution<size_t>(1024, 16384)(random));
      write_file(fresh / rel, text);
      const bool edit = file_number % (kFolders * kFilesPerFolder / kEdited) == 0;
      write_file(root / rel, edit ? edited(text, random, 3) : text);
      bytes += text.size();
    }
  }
  return bytes;
}

// Runs make_patches with its report lines sent to the null device.
bool run_make_patches(const PortManifest& manifest, const fs::path& fresh, const fs::path& root) {
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::close(null);
  const auto made = make_patches(manifest, fresh, root, root / "installer", "bench");
  ::dup2(saved, 1);
  ::close(saved);
  if (!made) std::fprintf(stderr, "make_patches: %s\n", made.error().c_str());
  return made.has_value();
}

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

uint64_t peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6));
  }
  return 0;
}

// The child: make_patches over the pair, or (the reference) reading the
// pair and unified_diff alone; then its peak memory.
int pair_child(const fs::path& scratch, bool diff_only) {
  const fs::path fresh = scratch / "root/.installer/fresh";
  const fs::path root = scratch / "root";
  bool made = true;
  if (diff_only) {
    const auto old_text = platform::read_file(fresh / "gen/big.cpp");
    const auto new_text = platform::read_file(root / "gen/big.cpp");
    made = old_text && new_text && !unified_diff(*old_text, *new_text, "gen/big.cpp", 3).text.empty();
  } else {
    made = run_make_patches(bench_manifest(), fresh, root);
  }
  std::printf("%llu\n", static_cast<unsigned long long>(peak_kib()));
  return made ? 0 : 1;
}

// The peak memory of a child run in MB; negative when it failed.
double child_peak_mb(const fs::path& scratch, std::string_view mode) {
  ProcessCommand child;
  child.program = platform::current_executable().value();
  child.args = {std::string(mode), path_text(scratch)};
  child.stdout_mode = StdioMode::pipe;
  std::string out;
  platform::StreamSinks sinks;
  sinks.on_stdout = [&](std::string_view bytes) { out += bytes; };
  const auto code = platform::run_process(child, sinks);
  if (!code || *code != 0 || out.empty()) return -1;
  return std::stod(out) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::string(argv[1]) == "--pair" || std::string(argv[1]) == "--diff-only")) {
    return pair_child(argv[2], std::string(argv[1]) == "--diff-only");
  }
  const fs::path scratch = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "make_patches_bench";
  fs::remove_all(scratch);
  const fs::path root = scratch / "root";
  const fs::path fresh = root / ".installer/fresh";
  const uint64_t bytes = make_trees(fresh, root);
  const PortManifest manifest = bench_manifest();

  ProcessCommand diff;
  diff.program = "diff";
  diff.args = {"-ruN", path_text(fresh / "gen"), path_text(root / "gen")};
  diff.stdout_mode = StdioMode::null_device;
  bool made = true;
  bool diffed = true;
  const auto ours = [&] { made = made && run_make_patches(manifest, fresh, root); };
  const auto reference = [&] { diffed = diffed && platform::run_process(diff, {}).value_or(2) == 1; };
  ours();  // warm the file cache
  reference();
  const double ours_seconds = best_seconds(ours);
  const double reference_seconds = best_seconds(reference);
  if (!made || !diffed) {
    std::fprintf(stderr, "a run failed (make_patches %d, diff -ruN %d)\n", made, diffed);
    return 1;
  }
  std::printf("make_patches: %d files (%d edited), %.1f MB in each tree\n", kFolders * kFilesPerFolder, kEdited,
              bytes / 1048576.0);
  std::printf("  make_patches  %.3f s\n", ours_seconds);
  std::printf("  diff -ruN     %.3f s\n", reference_seconds);
  std::printf("  ratio         %.2fx (goal: under 3x)\n", ours_seconds / reference_seconds);

  // The 50 MB pair, in a tree of its own.
  fs::remove_all(scratch);
  std::mt19937 random(50);
  const std::string text = source_text(random, kPairBytes);
  write_file(fresh / "gen/big.cpp", text);
  write_file(root / "gen/big.cpp", edited(text, random, 200));
  const double peak_mb = child_peak_mb(scratch, "--pair");
  const double diff_mb = child_peak_mb(scratch, "--diff-only");
  fs::remove_all(scratch);
  if (peak_mb < 0 || diff_mb < 0) {
    std::fprintf(stderr, "the 50 MB pair failed\n");
    return 1;
  }
  const double pair_mb = 2.0 * static_cast<double>(text.size()) / 1048576.0;
  std::printf("50 MB pair (%.0f MB of input):\n", pair_mb);
  std::printf("  make_patches peak memory           %.0f MB (%.1fx the pair)\n", peak_mb, peak_mb / pair_mb);
  std::printf("  reading it and unified_diff alone  %.0f MB\n", diff_mb);
  return 0;
}
