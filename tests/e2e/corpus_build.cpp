#include "e2e/corpus_build.h"

#include <algorithm>
#include <fstream>

#include "assembler.h"
#include "description.h"
#include "groundtruth/process.h"
#include "xex_writer.h"
#include "zav/error_codes.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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

zav::Expected<void> WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) return zav::MakeError(zav::error_code::kOperationFailed, "cannot write {}", path.string());
  return {};
}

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
  if (auto written = WriteFile(dir / "corpus.c", unit); !written) return std::unexpected(written.error());

  std::vector<std::string> argv = {tools.gcc, "-S", "-o", (dir / "corpus.s").string()};
  argv.insert(argv.end(), kCompileFlags.begin(), kCompileFlags.end());
  argv.insert(argv.end(), level.flags.begin(), level.flags.end());
  argv.push_back((dir / "corpus.c").string());
  if (auto compiled = gt::RunTool(argv, kCompileTimeout); !compiled) return std::unexpected(compiled.error());

  auto description = zav::fixture::ParseDescription("asm_file corpus.s\n", dir);
  if (!description) return std::unexpected(description.error());
  const fs::path link_dir = dir / "fixture";
  std::error_code error;
  fs::create_directories(link_dir, error);
  auto linked = zav::fixture::AssembleAndLink(*description, link_dir);
  if (!linked) return std::unexpected(linked.error());
  auto xex = zav::fixture::WriteXex(*description, *linked);
  if (!xex) return std::unexpected(xex.error());

  GuestExecutable executable;
  executable.xex = dir / "game" / "default.xex";
  fs::create_directories(executable.xex.parent_path(), error);
  if (auto written = WriteFile(executable.xex, std::string(xex->begin(), xex->end())); !written) {
    return std::unexpected(written.error());
  }
  for (const auto& symbol : linked->symbols) {
    if (symbol.is_function) executable.functions[symbol.name] = symbol.value;
  }
  return executable;
}

}  // namespace e2e
