#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <random>
#include <string>

// What the installer's benchmarks share: timing, and sources that look
// like generated code.
namespace bench {

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of three runs, in seconds.
template <typename F>
double best_seconds(F&& run) {
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

// Generated-looking source lines up to at least `size` bytes.
inline std::string source_text(std::mt19937& random, size_t size) {
  std::string text;
  text.reserve(size + 64);
  while (text.size() < size) {
    text += "  ctx.r" + std::to_string(random() % 32) + ".u64 = ctx.r" + std::to_string(random() % 32) +
            ".u64 + " + std::to_string(random() % 4096) + ";\n";
  }
  return text;
}

}  // namespace bench
