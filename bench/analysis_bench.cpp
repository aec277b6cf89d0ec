// Function discovery at the scale of a real executable: a generated title
// of more than 4 MB of code and 24,000 functions (prologues through the
// save/restore helpers, calls, switch tables, virtual tables, padding and
// unreferenced code) analysed end to end. Prints functions/s, MB/s and peak
// memory, and beside them the time that powerpc-linux-gnu-objdump -d takes
// to disassemble the same code bytes.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.h"
#include "codegen/analysis/analyze.h"
#include "codegen/graph/codegen_context.h"
#include "generated_title.h"
#include "zav/logging.h"

namespace {

using namespace zav::codegen;
using namespace bench_title;
using Clock = std::chrono::steady_clock;

// Seconds that objdump -d takes over the code bytes, or a negative value
// when the tools are missing.
double ObjdumpSeconds(const std::vector<uint8_t>& code) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / fmt::format("analysis-bench-{}", ::getpid());
  std::filesystem::create_directories(folder);
  const std::filesystem::path raw = folder / "code.bin";
  const std::filesystem::path elf = folder / "code.elf";
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(code.data()),
                                             static_cast<std::streamsize>(code.size()));
  double seconds = -1;
  const std::string wrap = fmt::format(
      "cd '{}' && powerpc-linux-gnu-objcopy -I binary -O elf32-powerpc -B powerpc "
      "--rename-section .data=.text,alloc,load,readonly,code,contents code.bin code.elf",
      folder.string());
  if (std::system(wrap.c_str()) == 0) {
    const auto start = Clock::now();
    const std::string dump = fmt::format("powerpc-linux-gnu-objdump -d '{}' > /dev/null", elf.string());
    if (std::system(dump.c_str()) == 0) seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return seconds;
}

}  // namespace

int main() {
  zav::InitLogging(zav::BuildLogConfig(nullptr, "error", {}));
  const Title title = Generate();
  BinaryView view = ViewOf(title);
  const std::vector<uint8_t> code = view.section_data[0];
  const double megabytes = static_cast<double>(code.size()) / (1024.0 * 1024.0);
  std::printf("generated %.2f MB of code, %u functions (%zu in .pdata), %zu switch tables, %u classes\n", megabytes,
              kFunctions + kClasses * kSlots, title.pdata.size() / 2, title.tables, kClasses);

  CodegenContext context(std::move(view), CodegenConfig{});
  const double memory_before = bench::PeakMegabytes();
  const auto start = Clock::now();
  const zav::Expected<void> result = Analyze(context, nullptr);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double memory_after = bench::PeakMegabytes();
  size_t sealed = 0, tables = 0;
  for (const auto& [address, node] : context.graph.nodes()) {
    sealed += node->state == FunctionState::kSealed;
    tables += node->jump_tables.size();
  }
  std::printf("analysis: %s, %zu functions (%zu sealed, %zu jump tables) in %.3f s\n",
              result ? "ok" : result.error().message.c_str(), context.graph.size(), sealed, tables, seconds);
  std::printf("  %.0f functions/s, %.2f MB/s, peak memory %.1f MB (%.1f MB before analysis)\n",
              static_cast<double>(context.graph.size()) / seconds, megabytes / seconds, memory_after, memory_before);
  const double objdump = ObjdumpSeconds(code);
  if (objdump < 0) {
    std::printf("powerpc-linux-gnu-objdump -d: not available\n");
  } else {
    std::printf("powerpc-linux-gnu-objdump -d over the same code: %.3f s (analysis takes %.2fx its time)\n", objdump,
                seconds / objdump);
  }
  return result ? 0 : 1;
}
