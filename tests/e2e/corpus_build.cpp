#include "e2e/corpus_build.h"

#include <algorithm>

#include "assembler.h"
#include "builder.h"
#include "groundtruth/process.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using zav::fixture::WriteBytes;
using zav::fixture::WriteText;

constexpr auto kCompileTimeout = 60s;

// Self-contained code for a 32-bit big-endian guest:
//   -fno-pic -fno-pie: absolute addresses from lis/addi pairs, no GOT (PIE
//     is Debian's default);
//   -msdata=none: no small-data area addressed through r2 or r13;
//   -mcpu=7400 -mno-altivec: the processor qemu runs, without vector code
//     (vector.c turns the vector unit on for itself with a target pragma,
//     since the corpus is one translation unit);
//   -mabi=altivec -mno-vrsave: the vector calling convention, with no
//     VRSAVE mask kept (console code keeps none); scalar code is the same;
//   -fno-math-errno: __builtin_sqrt becomes fsqrt where the function allows
//     it (GPOPT of corpus.h), not a library call;
//   -ffreestanding -fno-tree-loop-distribute-patterns: no C library; the
//     corpus brings its own memcpy, which stays a loop;
//   -mno-multiple: no lmw/stmw, for lmw has no builder;
//   -fno-asynchronous-unwind-tables -fno-stack-protector: no unwind data and
//     no guard calls.
const std::vector<std::string> kCompileFlags = {
    "-fno-pic", "-fno-pie", "-msdata=none", "-mcpu=7400", "-mno-altivec", "-mabi=altivec", "-mno-vrsave", "-fno-math-errno",
    "-ffreestanding", "-fno-tree-loop-distribute-patterns", "-mno-multiple", "-fno-asynchronous-unwind-tables", "-fno-stack-protector",
    "-Wall", "-Werror"};

}  // namespace

std::vector<fs::path> CorpusSources(const Tools& tools) {
  std::vector<fs::path> sources;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(tools.corpus_dir, error)) {
    if (entry.path().extension() == ".c") sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

zav::Expected<GuestExecutable> BuildCorpus(const Tools& tools, const std::vector<fs::path>& sources,
                                           const Level& level, const fs::path& dir) {
  // One translation unit, so that the assembler sees each local label once.
  std::string unit;
  for (const fs::path& source : sources) unit += fmt::format("#include \"{}\"\n", source.string());
  if (auto written = WriteText(dir / "corpus.c", unit); !written) return std::unexpected(written.error());

  std::vector<std::string> argv = {tools.gcc, "-S", "-o", (dir / "corpus.s").string()};
  argv.insert(argv.end(), kCompileFlags.begin(), kCompileFlags.end());
  argv.insert(argv.end(), level.flags.begin(), level.flags.end());
  argv.push_back((dir / "corpus.c").string());
  if (auto compiled = gt::RunTool(argv, kCompileTimeout); !compiled) return std::unexpected(compiled.error());

  auto built = zav::fixture::BuildXexIn("asm_file corpus.s\n", dir, dir / "fixture");
  if (!built) return std::unexpected(built.error());

  GuestExecutable executable;
  executable.xex = dir / "game" / "default.xex";
  std::error_code error;
  fs::create_directories(executable.xex.parent_path(), error);
  if (auto written = WriteBytes(executable.xex, built->bytes); !written) {
    return std::unexpected(written.error());
  }
  for (const auto& symbol : built->linked.symbols) {
    if (symbol.is_function) executable.functions[symbol.name] = symbol.value;
  }
  return executable;
}

}  // namespace e2e
