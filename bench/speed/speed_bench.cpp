// The speed of recompiled code: seven kernels written in C (bench/speed/
// programs/kernels.c) are compiled for the guest by powerpc-linux-gnu-gcc,
// made into an executable by the fixture builder, recompiled by `corvane
// codegen` into a project that `corvane init` made and built the way the SDK
// builds a generated project, once with the configuration's default switches
// and once with the switches the README recommends. The same C built
// natively is the reference; qemu-ppc running the guest executable is the
// other side. All of them run as whole processes, one after the other, in
// several rounds; each figure is the least CPU time (user and system) of a
// program over the rounds. All runs take place on one processor, the
// quickest for a short calibration run. Every run must print the checksum
// the guest prints under qemu-ppc.
//
// Usage: speed_bench [--rounds N] [--scale X] [--each-switch] [--work DIR]
//   --rounds N     rounds of runs (5)
//   --scale X      multiplies every kernel's repetitions (1)
//   --each-switch  also builds one variant per configuration switch and
//                  reports each switch's effect on its own
//   --work DIR     the folder for the builds (below the build folder)

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel_builds.h"
#include "process.h"
#include "processor.h"
#include "recompiled_build.h"
#include "tools.h"
#include "zav/error_codes.h"

namespace {

namespace fs = std::filesystem;
using bench::SwitchSet;

struct Kernel {
  const char* name;
  unsigned reps;  // about a quarter of a second natively on the machine it was tuned on
};

// In the order of bench_run's kernel numbers.
constexpr Kernel kKernels[] = {{"crc32", 1000}, {"matmul", 900},      {"mandelbrot", 100}, {"sort", 110},
                               {"sieve", 50},   {"interpreter", 150}, {"copy64", 10000}};

// The eight configuration switches of register placement and modelling.
const std::vector<std::string> kSwitches = {
    "ctr_as_local",          "xer_as_local",          "reserved_as_local", "cr_as_local",
    "non_argument_as_local", "non_volatile_as_local", "skip_lr",           "skip_msr"};

// What the README recommends.
const std::vector<std::string> kRecommended = {"ctr_as_local", "xer_as_local",          "reserved_as_local",
                                               "cr_as_local",  "non_argument_as_local", "non_volatile_as_local"};

struct Options {
  int rounds = 5;
  double scale = 1.0;
  bool each_switch = false;
  fs::path work = BENCH_WORK_DIR;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--rounds" && has_value) {
      options.rounds = std::atoi(argv[++i]);
    } else if (arg == "--scale" && has_value) {
      options.scale = std::atof(argv[++i]);
    } else if (arg == "--work" && has_value) {
      options.work = argv[++i];
    } else if (arg == "--each-switch") {
      options.each_switch = true;
    } else {
      return false;
    }
  }
  return options.rounds > 0 && options.scale > 0;
}

// One program that runs the kernels: its command line before the kernel
// number and the repetitions, and its best time per kernel.
struct Program {
  std::string name;
  std::vector<std::string> command;
  std::vector<double> best = std::vector<double>(std::size(kKernels), std::numeric_limits<double>::infinity());
};

// The text without the white space around it.
std::string Trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  return std::string(text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1));
}

// Runs every program on every kernel, `rounds` times, keeping the least
// time; fails at the first run that fails or prints another checksum than
// the reference program (the last one, qemu-ppc).
zav::Expected<void> TimeAll(std::vector<Program>& programs, const Options& options) {
  for (int round = 0; round < options.rounds; ++round) {
    for (size_t k = 0; k < std::size(kKernels); ++k) {
      const auto reps = std::to_string(std::max(1u, unsigned(kKernels[k].reps * options.scale)));
      std::optional<std::string> expected;
      for (auto program = programs.rbegin(); program != programs.rend(); ++program) {
        std::vector<std::string> argv = program->command;
        argv.insert(argv.end(), {std::to_string(k), reps});
        auto run = bench::RunProcess(argv);
        if (!run) return std::unexpected(run.error());
        if (!run->ok()) {
          return zav::MakeError(zav::error_code::kInconsistentProject, "{} on {} failed ({}):\n{}", program->name, kKernels[k].name, run->Describe(),
                                run->output);
        }
        const std::string checksum = Trimmed(run->output);
        if (!expected) expected = checksum;
        if (checksum != *expected) {
          return zav::MakeError(zav::error_code::kInconsistentProject, "{} computed \"{}\" on {}, qemu-ppc \"{}\"", program->name, checksum,
                                kKernels[k].name, *expected);
        }
        program->best[k] = std::min(program->best[k], run->cpu_seconds);
      }
    }
  }
  return {};
}

double GeometricMean(const std::vector<double>& values) {
  double logs = 0;
  for (const double v : values) logs += std::log(v);
  return std::exp(logs / double(values.size()));
}

std::vector<double> Ratios(const Program& a, const Program& b) {
  std::vector<double> ratios;
  for (size_t k = 0; k < std::size(kKernels); ++k) ratios.push_back(a.best[k] / b.best[k]);
  return ratios;
}

// programs: native, defaults, recommended, one per switch (or none), qemu-ppc.
void Report(const std::vector<Program>& programs, const Options& options) {
  const Program& native = programs[0];
  const Program& qemu = programs.back();
  const std::vector<const Program*> recompiled = {&programs[1], &programs[2]};
  fmt::print(
      "CPU time of whole processes, least of {} round(s). native: the C built with clang -O2 -msse4.1;\n"
      "recompiled: with the default switches and with the recommended ones, built with the SDK's\n"
      "settings; qemu-ppc: the guest executable under qemu-ppc. x: time / native time; q: qemu-ppc\n"
      "time / recompiled time.\n\n",
      options.rounds);
  fmt::print("{:<12}{:>9}  {:^27}  {:^27}  {:>16}\n", "kernel", "native", "defaults", "recommended", "qemu-ppc");
  for (size_t k = 0; k < std::size(kKernels); ++k) {
    fmt::print("{:<12}{:>8.3f}s", kKernels[k].name, native.best[k]);
    for (const Program* p : recompiled) {
      fmt::print("  {:>8.3f}s {:>6.2f}x {:>6.2f}q", p->best[k], p->best[k] / native.best[k], qemu.best[k] / p->best[k]);
    }
    fmt::print("  {:>8.3f}s {:>6.2f}x\n", qemu.best[k], qemu.best[k] / native.best[k]);
  }
  fmt::print("{:<21}", "geomean");
  for (const Program* p : recompiled) {
    fmt::print("  {:>9} {:>6.2f}x {:>6.2f}q", "", GeometricMean(Ratios(*p, native)), GeometricMean(Ratios(qemu, *p)));
  }
  fmt::print("  {:>9} {:>6.2f}x\n", "", GeometricMean(Ratios(qemu, native)));

  if (programs.size() > 4) {
    fmt::print("\neach switch on its own, time / time with the default switches: geomean, then per kernel\n");
    for (size_t i = 3; i + 1 < programs.size(); ++i) {
      const auto ratios = Ratios(programs[i], programs[1]);
      fmt::print("  {:<22}{:>5.2f}x ", programs[i].name, GeometricMean(ratios));
      for (size_t k = 0; k < std::size(kKernels); ++k) fmt::print(" {} {:.2f}", kKernels[k].name, ratios[k]);
      fmt::print("\n");
    }
  }

  const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
  fmt::print("\ntargets:\n");
  const double limits[] = {2.0, 1.5};  // of the geomean with defaults, with the recommended switches
  for (size_t i = 0; i < recompiled.size(); ++i) {
    const double mean = GeometricMean(Ratios(*recompiled[i], native));
    const auto speedups = Ratios(qemu, *recompiled[i]);
    const size_t lowest = size_t(std::min_element(speedups.begin(), speedups.end()) - speedups.begin());
    fmt::print(
        "  {:<12} geomean {:.2f}x <= {:.1f}x: {}; every kernel 2x faster than qemu-ppc: {} (least {:.2f}q, {})\n",
        recompiled[i]->name, mean, limits[i], verdict(mean <= limits[i]), verdict(speedups[lowest] >= 2.0),
        speedups[lowest], kKernels[lowest].name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--rounds N] [--scale X] [--each-switch] [--work DIR]\n", argv[0]);
    return 2;
  }
  const bench::Tools& tools = bench::BuildTools();
  if (const std::string missing = bench::MissingTools(tools); !missing.empty()) {
    std::fprintf(stderr, "not found by the build: %s (run scripts/setup)\n", missing.c_str());
    return 1;
  }
  std::error_code error;
  fs::create_directories(options.work, error);

  std::vector<SwitchSet> sets = {{"defaults", {}}, {"recommended", kRecommended}};
  if (options.each_switch) {
    for (const std::string& key : kSwitches) sets.push_back({key, {key}});
  }
  fmt::print("building the kernels in {}\n", options.work.string());
  auto guest = bench::BuildGuest(tools, options.work);
  if (!guest) {
    std::fprintf(stderr, "%s\n", guest.error().message.c_str());
    return 1;
  }
  auto native = bench::BuildNative(tools, options.work);
  if (!native) {
    std::fprintf(stderr, "%s\n", native.error().message.c_str());
    return 1;
  }
  std::vector<Program> programs = {{"native", {native->string()}}};
  for (const SwitchSet& set : sets) {
    fmt::print("building the recompiled project with {}\n", set.name);
    std::fflush(stdout);
    auto program = bench::BuildRecompiled(tools, *guest, set, options.work / ("recompiled-" + set.name));
    if (!program) {
      std::fprintf(stderr, "%s\n", program.error().message.c_str());
      return 1;
    }
    programs.push_back({set.name, {program->string(), guest->image.string()}});
  }
  programs.push_back({"qemu-ppc", {tools.qemu, "-cpu", "7400", guest->qemu_program.string()}});

  // The interpreter kernel, natively, for about a twentieth of a second.
  auto processor = bench::BindToQuickestProcessor({native->string(), "5", "30"});
  if (!processor) {
    std::fprintf(stderr, "%s\n", processor.error().message.c_str());
    return 1;
  }
  fmt::print("timing {} round(s) on processor {}\n\n", options.rounds, *processor);
  std::fflush(stdout);
  if (auto timed = TimeAll(programs, options); !timed) {
    std::fprintf(stderr, "%s\n", timed.error().message.c_str());
    return 1;
  }
  Report(programs, options);
  return 0;
}
