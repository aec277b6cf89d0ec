/*
 * Makes repeatable random damage to files and texts, and catches cases that hang or emit C++ that
 * does not compile. The mutators change the caller's buffer in place and return a text saying what
 * they did, which suits the description the watchdog prints. A background thread times the current
 * case, sharing its description and start time with the test under one mutex. The scratch folder
 * holds files for the syntax check, and the remaining objects tie logging and terminal setup to a
 * scope.
 */
#include "robustness/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "corvane/presentation.h"
#include "output/tool_run.h"
#include "zav/byte_order.h"
#include "zav/logging.h"

namespace zav::robustness {
namespace {

namespace fs = std::filesystem;

int EnvironmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::atoi(text);
}

}  // namespace

// Scales below 1, including text that atoi reads as 0, count as 1: Cases(60) stays 60 for a scale
// of 0 and becomes 180 for 3.
int Cases(int base) { return base * std::max(1, EnvironmentNumber("CORVANE_FUZZ_SCALE", 1)); }

uint32_t Seed(uint32_t base) { return base + static_cast<uint32_t>(EnvironmentNumber("CORVANE_FUZZ_SEED", 0)); }

// Every draw advances the mutator's one generator, so adding, dropping or reordering a draw
// changes the later cases of the same seed.
std::string Mutator::damage(std::vector<uint8_t>& bytes, std::span<const Region> regions,
                            std::span<const uint32_t> words) {
  if (bytes.empty()) return "nothing to damage";
  int total = 0;
  for (const Region& region : regions) total += region.weight;
  const Region* chosen = nullptr;
  // The ticket walks down the weights: with weights 1 and 3 and ticket 2, the first region takes
  // off 1 and the second matches, as 1 < 3. No regions, or a total weight of 0, leaves the whole
  // file open to damage.
  for (int ticket = static_cast<int>(below(static_cast<uint32_t>(std::max(total, 1)))); const Region& region : regions) {
    if (ticket < region.weight) {
      chosen = &region;
      break;
    }
    ticket -= region.weight;
  }
  uint64_t begin = 0, end = bytes.size();
  std::string_view name = "file";
  if (chosen != nullptr && chosen->begin < bytes.size()) {
    begin = chosen->begin;
    end = std::min<uint64_t>(chosen->end, bytes.size());
    name = chosen->name;
  }
  // An empty region still yields one byte; begin is below bytes.size() here, so the offset drawn
  // next stays inside the buffer.
  if (end <= begin) end = begin + 1;
  // Words land on word boundaries, as the readers' fields do.
  uint64_t at = begin + below(static_cast<uint32_t>(end - begin));
  const uint64_t word_at = at & ~uint64_t{3};
  const bool word_fits = word_at + 4 <= bytes.size();
  switch (below(6)) {
    case 0: {
      const uint32_t bit = below(8);
      bytes[at] ^= static_cast<uint8_t>(1u << bit);
      return fmt::format("flip bit {} at 0x{:X} ({})", bit, at, name);
    }
    case 1: {
      const uint8_t value = static_cast<uint8_t>(below(256));
      bytes[at] = value;
      return fmt::format("byte 0x{:02X} at 0x{:X} ({})", value, at, name);
    }
    // Two of the six draws go to the listed words. Without a list they fall to a random word; a
    // word that does not fit falls on to the default, which changes nothing.
    case 2:
    case 3:
      if (word_fits && !words.empty()) {
        const uint32_t value = words[below(static_cast<uint32_t>(words.size()))];
        StoreBigEndian<uint32_t>(bytes.data() + word_at, value);
        return fmt::format("word 0x{:08X} at 0x{:X} ({})", value, word_at, name);
      }
      [[fallthrough]];
    case 4:
      if (word_fits) {
        const uint32_t value = word();
        StoreBigEndian<uint32_t>(bytes.data() + word_at, value);
        return fmt::format("random word 0x{:08X} at 0x{:X} ({})", value, word_at, name);
      }
      [[fallthrough]];
    default: {
      const uint64_t from = below(static_cast<uint32_t>(bytes.size())) & ~uint64_t{3};
      if (!word_fits || from + 4 > bytes.size()) return "no room for a word";
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), 4,
                  bytes.begin() + static_cast<std::ptrdiff_t>(word_at));
      return fmt::format("word from 0x{:X} copied to 0x{:X} ({})", from, word_at, name);
    }
  }
}

std::string Mutator::truncate(std::vector<uint8_t>& bytes) {
  const uint64_t length = below(static_cast<uint32_t>(bytes.size()));
  bytes.resize(length);
  return fmt::format("cut to 0x{:X} bytes", length);
}

std::string Mutator::edit(std::string& text, std::span<const std::string_view> tokens) {
  const auto at = static_cast<size_t>(below(static_cast<uint32_t>(text.size() + 1)));
  // The stretch is at most 11 bytes and is clipped to the text: with 10 bytes, a start of 8 and a
  // draw of 7 it is 2.
  const size_t span = std::min<size_t>(text.size() - at, below(12));
  switch (below(7)) {
    case 0:
    case 1: {
      const std::string_view token = tokens.empty() ? "x" : tokens[below(static_cast<uint32_t>(tokens.size()))];
      text.insert(at, token);
      return fmt::format("insert '{}' at {}", token, at);
    }
    case 2: {
      const std::string_view token = tokens.empty() ? "x" : tokens[below(static_cast<uint32_t>(tokens.size()))];
      text.replace(at, span, token);
      return fmt::format("replace {} bytes at {} by '{}'", span, at, token);
    }
    case 3:
      text.erase(at, span);
      return fmt::format("erase {} bytes at {}", span, at);
    case 4:
      text.insert(at, text.substr(at, span));
      return fmt::format("repeat {} bytes at {}", span, at);
    case 5:
      // The position may equal text.size(), where there is no byte to overwrite; the cut that
      // follows then keeps the whole text.
      if (at < text.size()) {
        const char value = static_cast<char>(below(256));
        text[at] = value;
        return fmt::format("byte 0x{:02X} at {}", static_cast<uint8_t>(value), at);
      }
      [[fallthrough]];
    default:
      text.resize(at);
      return fmt::format("cut at {}", at);
  }
}

// thread_ is declared last in the class, so the mutex, the condition variable and stop_ exist
// before watch() runs.
Watchdog::Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { watch(); }) {}

Watchdog::~Watchdog() {
  {
    // The lock must be released before join(), since watch() needs the mutex to wake and see
    // stop_.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Watchdog::begin(std::string description) {
  std::lock_guard lock(mutex_);
  description_ = std::move(description);
  started_ = std::chrono::steady_clock::now();
}

void Watchdog::watch() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Waiting releases the mutex, which lets begin() set the next case. The time is checked about
    // every 200 ms, so a hang under a 5 s limit is reported at roughly 5.2 s; an empty description
    // is not timed.
    wake_.wait_for(lock, std::chrono::milliseconds(200));
    if (!description_.empty() && std::chrono::steady_clock::now() - started_ > limit_) {
      std::fprintf(stderr, "HANG: case ran longer than %llds: %s\n", static_cast<long long>(limit_.count()),
                   description_.c_str());
      std::fflush(stderr);
      std::abort();
    }
  }
}

bool HaveClang() { return !std::string(ROBUST_CLANGXX).empty(); }

std::string SyntaxErrors(const std::vector<fs::path>& files, const std::vector<fs::path>& include_dirs) {
  if (!HaveClang() || files.empty()) return {};
  std::vector<std::string> argv = {ROBUST_CLANGXX};
  for (const std::string& flag : codegen::testing_support::SplitFlags(ROBUST_COMPILE_FLAGS)) argv.push_back(flag);
  for (const fs::path& dir : include_dirs) argv.push_back("-I" + dir.string());
  argv.insert(argv.end(), {"-include-pch", ROBUST_PRELUDE_PCH, "-fsyntax-only"});
  for (const fs::path& file : files) argv.push_back(file.string());
  const codegen::testing_support::ToolRun run = codegen::testing_support::RunTool(argv);
  if (run.status == 0) return {};
  // An empty result means success, so a failed run that printed nothing needs a text of its own.
  return run.output.empty() ? "clang++ failed without output" : run.output;
}

Scratch::Scratch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  root_ = fs::path(::testing::TempDir()) /
          fmt::format("robust-{}-{}-{}", info->test_suite_name(), info->name(), ::getpid());
  fs::remove_all(root_);
  fs::create_directories(root_);
  root_ = fs::canonical(root_);
}

Scratch::~Scratch() {
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "(scratch folder kept: %s)\n", root_.string().c_str());
    return;
  }
  std::error_code error;
  fs::remove_all(root_, error);
}

fs::path Scratch::write(const fs::path& relative, std::string_view bytes) const {
  const fs::path file = root_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

void Scratch::clear(const fs::path& relative) const {
  const fs::path folder = root_ / relative;
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Quiet::Quiet() { InitLogging(BuildLogConfig(nullptr, "off", {})); }
// Sets info instead of the earlier level, so the end of a nested object turns logging back on for
// the outer one too.
Quiet::~Quiet() { InitLogging(BuildLogConfig(nullptr, "info", {})); }

Presentation::Presentation() { corvane::ui::Init({}); }
Presentation::~Presentation() { corvane::ui::Shutdown(); }

}  // namespace zav::robustness
