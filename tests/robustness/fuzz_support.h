#pragma once

// Shared helpers of the robustness suite: the size of a run, seeded
// mutators for bytes and texts, a watchdog that turns a hang into a failure
// naming its case, and the syntax check of generated C++ with clang++.
//
// Every run is deterministic: the seeds are fixed and the number of cases
// is a count, not a time. CORVANE_FUZZ_SCALE=N multiplies the counts for a
// longer local run; CORVANE_FUZZ_SEED=N shifts every seed to explore other
// cases.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zav::robustness {

// The case count of a target: `base` times CORVANE_FUZZ_SCALE (1 when unset).
int Cases(int base);
// `base` shifted by CORVANE_FUZZ_SEED (0 when unset).
uint32_t Seed(uint32_t base);

// A stretch of a file worth damaging, with its share of the mutations.
struct Region {
  std::string name;
  uint64_t begin;
  uint64_t end;
  int weight = 1;
};

class Mutator {
 public:
  explicit Mutator(uint32_t seed) : random_(seed) {}

  uint32_t below(uint32_t limit) { return limit == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, limit - 1)(random_); }
  bool oneIn(uint32_t n) { return below(n) == 0; }
  uint32_t word() { return static_cast<uint32_t>(random_()); }
  template <typename Container>
  const auto& pick(const Container& from) {
    return *(std::begin(from) + below(static_cast<uint32_t>(std::size(from))));
  }

  // One damage inside one of the regions (chosen by weight): a flipped bit,
  // a random byte, a word from `words` or a random word stored big-endian,
  // or a word copied from elsewhere in the file. Returns what it did.
  std::string damage(std::vector<uint8_t>& bytes, std::span<const Region> regions, std::span<const uint32_t> words);
  // Cuts the bytes at a random length (mostly inside the first regions).
  std::string truncate(std::vector<uint8_t>& bytes);

  // One edit of a text: a token from `tokens` inserted or replacing a
  // stretch, a stretch removed or repeated, a random byte, or a cut.
  std::string edit(std::string& text, std::span<const std::string_view> tokens);

 private:
  std::mt19937 random_;
};

// Aborts the process with the current case's description when one case
// runs longer than the limit, so that a hang fails with its reproduction.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Starts timing a new case.
  void begin(std::string description);

 private:
  void watch();

  std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string description_;
  std::chrono::steady_clock::time_point started_;
  bool stop_ = false;
  std::thread thread_;
};

// Compiles each file with clang++ -fsyntax-only under the flags of
// generated code (plus -I for `include_dirs`). Empty when all compile, else
// the compiler's output. Skipped (empty) when the build found no clang++.
std::string SyntaxErrors(const std::vector<std::filesystem::path>& files,
                         const std::vector<std::filesystem::path>& include_dirs);
bool HaveClang();

// A fresh folder for this test below the test temporary folder, removed
// when the test passes.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const;
  // Removes the folder's contents below `relative` (the folder stays).
  void clear(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path root_;
};

std::string ReadFile(const std::filesystem::path& path);

// Logging off for the life of the object (damaged inputs log a lot).
class Quiet {
 public:
  Quiet();
  ~Quiet();
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
};

// The terminal presentation up for the life of the object, as `main` has
// it while a subcommand runs (plain lines, no colour).
class Presentation {
 public:
  Presentation();
  ~Presentation();
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;
};

}  // namespace zav::robustness
