#pragma once

// What the recompilation benchmarks share: timing, building a guest
// executable with the fixture builder, running the project recompiler on
// it, and timing objdump over the same code as the reference of a run.

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "assembler.h"
#include "builder.h"
#include "codegen/config/manifest.h"
#include "codegen/project_recompiler.h"
#include "process.h"
#include "xex_writer.h"
#include "zav/error_codes.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Gives the memory the process no longer uses back to the system, so that a
// child forked afterwards starts from a heap as small as a new process's.
inline void ReleaseFreeMemory() { malloc_trim(0); }

inline double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A guest executable built by the fixture builder: the XEX file below
// `game/` of the project folder, and the linked ELF file it was made from.
struct GuestBuild {
  fs::path elf;
  size_t code_bytes = 0;  // of .text
  size_t xex_bytes = 0;
};

// Builds the XEX2 file of a fixture description into root/game/default.xex
// and keeps the linked ELF file in root/link.
inline zav::Expected<GuestBuild> BuildGuest(std::string_view description, const fs::path& root) {
  const fs::path link = root / "link";
  auto built = zav::fixture::BuildXexIn(description, root, link);
  if (!built) return std::unexpected(built.error());
  fs::create_directories(root / "game");
  if (auto written = zav::fixture::WriteBytes(root / "game" / "default.xex", built->bytes); !written) {
    return std::unexpected(written.error());
  }
  const zav::fixture::ElfSection* text = built->linked.FindSection(".text");
  return GuestBuild{link / "fixture.elf", text != nullptr ? text->bytes.size() : 0, built->bytes.size()};
}

// The manifest of a project named `name` over root/game/default.xex, its
// output in root/project/out.
inline fs::path WriteManifest(const fs::path& root, std::string_view name) {
  fs::create_directories(root / "project");
  const fs::path manifest = root / "project" / fmt::format("{}_manifest.toml", name);
  std::ofstream(manifest) << fmt::format(
      "[project]\nname = \"{}\"\ngame_root = \"../game\"\n[entrypoint]\n"
      "file_path = \"../game/default.xex\"\nout_directory_path = \"out\"\n",
      name);
  return manifest;
}

// One run of the project recompiler, as `corvane codegen` makes it.
inline zav::Expected<void> Recompile(const fs::path& manifest_path, zav::codegen::ProgressReporter* progress,
                                     std::unique_ptr<zav::codegen::ProjectRecompiler>& recompiler) {
  std::optional<zav::codegen::ManifestConfig> manifest = zav::codegen::ManifestConfig::Load(manifest_path);
  if (!manifest) return std::unexpected(zav::Error{zav::error_code::kInvalidInput, "manifest did not load", 0});
  recompiler = std::make_unique<zav::codegen::ProjectRecompiler>(std::move(*manifest));
  zav::codegen::RecompileOptions options;
  options.progress = progress;
  options.tool_version = "bench";
  return recompiler->Run(options);
}

// The wall time of `objdump -d` over the ELF file's code, its listing
// discarded; negative when objdump fails.
inline double ObjdumpSeconds(const fs::path& elf) {
  const auto start = Clock::now();
  if (!zav::fixture::RunProgram({"powerpc-linux-gnu-objdump", "-d", elf.string()}, "/dev/null")) return -1;
  return Seconds(start, Clock::now());
}

// Runs `measure` in a child process forked from this one and returns the
// text it gives back; none when the child fails. Every run so starts from
// the same state, as `corvane codegen` starts each run in a process of its
// own.
template <typename Measure>
std::optional<std::string> InChild(Measure&& measure) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(channel[0]);
    const std::optional<std::string> text = measure();
    const bool sent = text && write(channel[1], text->data(), text->size()) == static_cast<ssize_t>(text->size());
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t count; (count = read(channel[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, count);
  close(channel[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// A measurement's figures as lines of a name, a tab and a number.
using Figures = std::vector<std::pair<std::string, double>>;

inline std::string FiguresText(const Figures& figures) {
  std::string text;
  for (const auto& [name, value] : figures) text += fmt::format("{}\t{:.17g}\n", name, value);
  return text;
}

inline Figures ParseFigures(std::string_view text) {
  Figures figures;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    figures.emplace_back(std::string(line.substr(0, tab)), std::stod(std::string(line.substr(tab + 1))));
  }
  return figures;
}

// A measurement: its figures, the first of them its time; none when it
// failed.
using Measurement = std::function<std::optional<Figures>()>;

// The measurement made in a child process forked from this one, so that it
// starts from the state of this process, as a run of `corvane codegen`
// starts in a process of its own.
inline Measurement InChildProcess(Measurement measure) {
  return [measure = std::move(measure)]() -> std::optional<Figures> {
    const std::optional<std::string> text = InChild([&]() -> std::optional<std::string> {
      const std::optional<Figures> figures = measure();
      if (!figures || figures->empty()) return std::nullopt;
      return FiguresText(*figures);
    });
    if (!text) return std::nullopt;
    Figures figures = ParseFigures(*text);
    if (figures.empty()) return std::nullopt;
    return figures;
  };
}

// Rounds of the codegen benchmarks. On a shared machine the load comes and
// goes over seconds: with more rounds each figure's fastest run more likely
// saw a quiet moment.
inline constexpr int kBenchRounds = 9;

// Runs the measurements one after the other, `rounds` times, and keeps for
// each the figures of its fastest run: measurements that alternate see the
// same load of the machine. None when a run failed.
inline std::optional<std::vector<Figures>> BestOfRounds(int rounds, const std::vector<Measurement>& measurements) {
  std::vector<Figures> best(measurements.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < measurements.size(); ++i) {
      std::optional<Figures> figures = measurements[i]();
      if (!figures || figures->empty()) return std::nullopt;
      if (best[i].empty() || figures->front().second < best[i].front().second) best[i] = std::move(*figures);
    }
  }
  return best;
}

// `objdump -d` over the ELF file's code, its listing discarded.
inline Measurement Objdump(const fs::path& elf) {
  return [elf]() -> std::optional<Figures> {
    const double seconds = ObjdumpSeconds(elf);
    if (seconds < 0) {
      std::printf("objdump -d failed\n");
      return std::nullopt;
    }
    return Figures{{"seconds", seconds}};
  };
}

}  // namespace bench
