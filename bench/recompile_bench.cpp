// A whole project recompiled end to end: the generated title of the
// analysis benchmark (more than 4 MB of code, 24,000 functions) is built
// into an XEX2 file, then the project recompiler loads it through the
// runtime, analyses it, emits every function and writes the output folder.
// Prints the total time (best of `kBenchRounds` fresh runs), the time of each phase,
// the C++ written and the peak memory; the emission alone in MB/s of
// function text; then the run on unchanged input, which only loads the
// image and compares fingerprints, and its share of the full run.
//
// The reference measured in the same run is `objdump -d` over the same code
// bytes: the full run's time as a multiple of it is compared with the same
// multiple at commit 917435e, which makes the speed-up independent of how
// fast or busy the machine is.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codegen/analysis/analyze.h"
#include "codegen/graph/codegen_context.h"
#include "codegen/emit/emit_context.h"
#include "codegen/graph/graph_index.h"
#include "codegen/progress_reporter.h"
#include "generated_title.h"
#include "zav/logging.h"
#include "zav/runtime/xex_module.h"

namespace {

using namespace zav::codegen;
using namespace bench;

// The figures at commit 917435e, before emission and writing were reworked,
// measured by this program on the machine the figures of the README come
// from: the full run as a multiple of objdump -d over the same code, and the
// emission's MB/s of function text.
constexpr double kRatioBefore = 2.95;
constexpr double kEmissionBefore = 44.0;
constexpr double kSpeedUpGoal = 4.0;
constexpr double kEmissionGoal = 250.0;

// The title as a fixture description: its sections as words, .rdata padded
// so that .data lands where the generator's addresses expect it, and its
// exception directory as explicit entries.
std::string Description(const bench_title::Title& title) {
  std::string text = "pdata none\nasm\n";
  auto words = [&](const std::vector<uint32_t>& list) {
    for (size_t i = 0; i < list.size(); i += 8) {
      text += "\t.long ";
      for (size_t k = i; k < std::min(list.size(), i + 8); ++k) text += fmt::format("{}0x{:08X}", k == i ? "" : ", ", list[k]);
      text += "\n";
    }
  };
  text += "\t.text\n";
  words(title.text);
  text += "\t.section .rdata, \"a\"\n";
  words(title.rdata);
  text += fmt::format("\t.space {}\n", title.data_base - title.rdata_base - 4 * title.rdata.size());
  text += "\t.data\n";
  words(title.data);
  text += "end\n";
  for (size_t i = 0; i < title.pdata.size(); i += 2) {
    text += fmt::format("pdata_entry 0x{:08X} length {} type 1\n", title.pdata[i], (title.pdata[i + 1] >> 8) & 0x3FFFFF);
  }
  return text;
}

// Remembers when each progress event came.
class PhaseClock : public ProgressReporter {
 public:
  void OnModuleInfo(const ModuleInfo&) override { Mark("contexts, fingerprint"); }
  void OnStepStart(std::string_view, std::size_t) override {}
  void OnPhase(std::string_view name) override { Mark(std::string(name)); }
  void OnStepDone(std::int64_t) override { Mark("project files"); }
  void OnProjectPhaseStart(std::string_view) override {}
  void OnProjectPhaseDone() override {}

  // Each mark starts the phase it names and ends the one before it.
  std::vector<std::pair<std::string, Clock::time_point>> marks;

 private:
  void Mark(std::string next) { marks.emplace_back(std::move(next), Clock::now()); }
};

double MegabytesOfCpp(const fs::path& folder) {
  uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path extension = entry.path().extension();
    if (extension == ".cpp" || extension == ".h") bytes += entry.file_size();
  }
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Emission alone, on a context analysed outside the recompiler, so that the
// write phase can be split into emitting and writing.
double EmissionSeconds(const fs::path& image, size_t& bytes) {
  auto module = zav::runtime::XexModule::LoadFile(image, "default.xex");
  if (!module) return -1;
  CodegenContext context(BinaryView::fromModule(**module), CodegenConfig{});
  context.image = {"xex", context.view.base, context.view.entry_point, context.view.image_size};
  if (!Analyze(context, nullptr)) return -1;
  EmitContext emit;
  emit.view = &context.view;
  emit.config = &context.config;
  emit.context = &context;
  emit.entry_address = context.view.entry_point;
  const GraphIndex graph_index(context.graph);  // as the code writer emits
  emit.graph_index = &graph_index;
  const auto start = Clock::now();
  for (const auto& [address, node] : context.graph.by_address()) bytes += node->emitCpp(emit).size();
  return Seconds(start, Clock::now());
}

}  // namespace

int main() {
  zav::InitLogging(zav::BuildLogConfig(nullptr, "error", {}));
  const fs::path root = fs::temp_directory_path() / fmt::format("recompile-bench-{}", ::getpid());
  fs::create_directories(root);

  zav::Expected<GuestBuild> guest = std::unexpected(zav::Error{});
  size_t pdata_functions = 0;
  {
    const bench_title::Title title = bench_title::Generate();
    guest = BuildGuest(Description(title), root);
    pdata_functions = title.pdata.size() / 2;
  }
  if (!guest) {
    std::printf("cannot build the title: %s\n", guest.error().message.c_str());
    return 1;
  }
  ReleaseFreeMemory();
  const fs::path manifest = WriteManifest(root, "game");
  const double code_megabytes = static_cast<double>(guest->code_bytes) / (1024.0 * 1024.0);
  std::printf("title: %.2f MB of code, %zu functions in .pdata, XEX file %.2f MB\n", code_megabytes,
              pdata_functions, static_cast<double>(guest->xex_bytes) / (1024.0 * 1024.0));

  // Rounds of three measurements, alternating so that each sees the
  // same load of the machine; for each the figures of its fastest run. The
  // full run and the emission are each the first and only run of a process
  // forked from this one. The full run gives its time, the files written,
  // the MB of C++, its peak memory and the length of each phase.
  const Measurement full_run = InChildProcess([&]() -> std::optional<Figures> {
    std::error_code ignored;
    fs::remove_all(root / "project" / "out", ignored);
    PhaseClock clock;
    std::unique_ptr<ProjectRecompiler> run;
    const auto start = Clock::now();
    const auto done = Recompile(manifest, &clock, run);
    const auto end = Clock::now();
    if (!done) {
      std::printf("recompilation failed: %s\n", done.error().message.c_str());
      return std::nullopt;
    }
    Figures figures = {{"total", Seconds(start, end)},
                       {"written", static_cast<double>(run->written.size())},
                       {"megabytes", MegabytesOfCpp(root / "project" / "out")},
                       {"peak", PeakMegabytes()}};
    Clock::time_point from = start;
    std::string phase = "load";
    clock.marks.emplace_back("", end);
    for (const auto& [next, at] : clock.marks) {
      figures.emplace_back(phase == "Write" ? "emit, write, stamp" : phase, Seconds(from, at));
      phase = next;
      from = at;
    }
    return figures;
  });
  const Measurement emission_alone = InChildProcess([&]() -> std::optional<Figures> {
    size_t bytes = 0;
    const double seconds = EmissionSeconds(root / "game" / "default.xex", bytes);
    if (seconds < 0) return std::nullopt;
    return Figures{{"seconds", seconds}, {"megabytes", static_cast<double>(bytes) / (1024.0 * 1024.0)}};
  });
  const auto best = BestOfRounds(kBenchRounds, {full_run, emission_alone, Objdump(guest->elf)});
  if (!best || (*best)[0].size() < 4 || (*best)[1].size() != 2) return 1;
  const Figures& full = (*best)[0];
  const double total = full[0].second;
  std::printf("full run: %.3f s (best of %d fresh processes), %.0f files written, %.2f MB of C++, peak memory %.1f MB\n",
              total, kBenchRounds, full[1].second, full[2].second, full[3].second);
  for (size_t i = 4; i < full.size(); ++i) std::printf("  %-22s %8.3f s\n", full[i].first.c_str(), full[i].second);
  const double emission = (*best)[1][0].second;
  const double megabytes = (*best)[1][1].second;
  std::printf("  of which emission alone: %.3f s (%.2f MB of function text, %.0f MB/s; goal %.0f MB/s, at 917435e "
              "%.0f MB/s)\n",
              emission, megabytes, megabytes / emission, kEmissionGoal, kEmissionBefore);
  const double objdump = (*best)[2][0].second;
  const double ratio = total / objdump;
  std::printf("objdump -d over the same %.2f MB of code: %.3f s (best of %d)\n", code_megabytes, objdump, kBenchRounds);
  std::printf("full run / objdump -d: %.2f; at 917435e %.2f: %.2f times as fast (goal %.1f)\n", ratio, kRatioBefore,
              kRatioBefore / ratio, kSpeedUpGoal);

  // The unchanged re-run: the output of the untimed run above is complete
  // again once a full run has rewritten it.
  std::unique_ptr<ProjectRecompiler> run;
  if (!Recompile(manifest, nullptr, run)) {
    std::printf("recompilation failed\n");
    return 1;
  }
  const auto again_start = Clock::now();
  const auto again = Recompile(manifest, nullptr, run);
  const double rerun = Seconds(again_start, Clock::now());
  if (!again) {
    std::printf("second run failed: %s\n", again.error().message.c_str());
    return 1;
  }
  std::printf("unchanged re-run: %.3f s (%.1f%% of the full run), %zu up to date, %zu written\n", rerun,
              100.0 * rerun / total, run->up_to_date.size(), run->written.size());

  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
