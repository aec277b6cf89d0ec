// A whole project recompiled end to end: the generated title of the
// analysis benchmark (more than 4 MB of code, 24,000 functions) is built
// into an XEX2 file, then the project recompiler loads it through the
// runtime, analyses it, emits every function and writes the output folder.
// Prints the total time, the time of each phase, the C++ written and the
// peak memory; then the run on unchanged input, which only loads the image
// and compares fingerprints, and its share of the full run.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "builder.h"
#include "codegen/analyze.h"
#include "codegen/codegen_context.h"
#include "codegen/emit_context.h"
#include "codegen/manifest.h"
#include "codegen/progress_reporter.h"
#include "codegen/project_recompiler.h"
#include "generated_title.h"
#include "zav/logging.h"
#include "zav/runtime/xex_module.h"

namespace {

namespace fs = std::filesystem;
using namespace zav::codegen;
using Clock = std::chrono::steady_clock;

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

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

zav::Expected<void> RecompileOnce(const fs::path& manifest_path, ProgressReporter* progress, ProjectRecompiler** last,
                                  std::unique_ptr<ProjectRecompiler>& holder) {
  std::optional<ManifestConfig> manifest = ManifestConfig::Load(manifest_path);
  if (!manifest) return std::unexpected(zav::Error{8, "manifest did not load", 0});
  holder = std::make_unique<ProjectRecompiler>(std::move(*manifest));
  *last = holder.get();
  RecompileOptions options;
  options.progress = progress;
  options.tool_version = "bench";
  return holder->Run(options);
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
  const auto start = Clock::now();
  for (const auto& [address, node] : context.graph.by_address()) bytes += node->emitCpp(emit).size();
  return Seconds(start, Clock::now());
}

}  // namespace

int main() {
  zav::InitLogging(zav::BuildLogConfig(nullptr, "error", {}));
  const fs::path root = fs::temp_directory_path() / fmt::format("recompile-bench-{}", ::getpid());
  fs::create_directories(root / "game");
  fs::create_directories(root / "project");

  const bench_title::Title title = bench_title::Generate();
  const auto xex = zav::fixture::BuildXex(Description(title), root);
  if (!xex) {
    std::printf("cannot build the title: %s\n", xex.error().message.c_str());
    return 1;
  }
  std::ofstream(root / "game" / "default.xex", std::ios::binary)
      .write(reinterpret_cast<const char*>(xex->data()), static_cast<std::streamsize>(xex->size()));
  std::ofstream(root / "project" / "game_manifest.toml")
      << "[project]\nname = \"game\"\ngame_root = \"../game\"\n[entrypoint]\n"
         "file_path = \"../game/default.xex\"\nout_directory_path = \"out\"\n";
  const fs::path manifest = root / "project" / "game_manifest.toml";
  std::printf("title: %.2f MB of code, %zu functions in .pdata, XEX file %.2f MB\n",
              static_cast<double>(4 * title.text.size()) / (1024.0 * 1024.0), title.pdata.size() / 2,
              static_cast<double>(xex->size()) / (1024.0 * 1024.0));

  PhaseClock clock;
  std::unique_ptr<ProjectRecompiler> holder;
  ProjectRecompiler* run = nullptr;
  const double memory_before = PeakMegabytes();
  const auto start = Clock::now();
  const auto first = RecompileOnce(manifest, &clock, &run, holder);
  const auto end = Clock::now();
  if (!first) {
    std::printf("recompilation failed: %s\n", first.error().message.c_str());
    return 1;
  }
  const double total = Seconds(start, end);
  std::printf("full run: %.3f s, %zu files written, %.2f MB of C++, peak memory %.1f MB (%.1f MB before)\n", total,
              run->written.size(), MegabytesOfCpp(root / "project" / "out"), PeakMegabytes(), memory_before);
  Clock::time_point from = start;
  std::string phase = "load";
  clock.marks.emplace_back("", end);
  for (const auto& [next, at] : clock.marks) {
    std::printf("  %-22s %8.3f s\n", phase == "Write" ? "emit, write, stamp" : phase.c_str(), Seconds(from, at));
    phase = next;
    from = at;
  }
  size_t emitted_bytes = 0;
  const double emission = EmissionSeconds(root / "game" / "default.xex", emitted_bytes);
  if (emission >= 0) {
    std::printf("  of which emission alone: %.3f s (%.2f MB of function text)\n", emission,
                static_cast<double>(emitted_bytes) / (1024.0 * 1024.0));
  }

  const auto again_start = Clock::now();
  const auto again = RecompileOnce(manifest, nullptr, &run, holder);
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
