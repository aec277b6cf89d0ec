/*
 * Turns the recompiler's C++ output into a host executable and runs it on the same image and run
 * table files that the guest program embeds. Sources compile in parallel, one object each; linking
 * starts once every compile has succeeded.
 */
#include "e2e/native_program.h"

#include <future>

#include "e2e/recompile.h"
#include "zav/error_codes.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kCompileTimeout = 300s;
constexpr auto kRunTimeout = 60s;

}  // namespace

zav::Expected<fs::path> BuildNativeProgram(const Tools& tools, const fs::path& output, const fs::path& dir) {
  const std::vector<fs::path> sources = GeneratedSources(output);
  if (sources.empty()) return zav::MakeError(zav::error_code::kInconsistentProject, "{} holds no generated sources", output.string());
  std::vector<std::string> objects;
  std::vector<std::future<zav::Expected<void>>> compiles;
  for (const fs::path& source : sources) {
    // Just the last extension is replaced, so e2e_recomp.0.cpp becomes e2e_recomp.0.o and numbered
    // sources keep distinct objects.
    objects.push_back((dir / source.filename()).replace_extension(".o").string());
    std::vector<std::string> argv = {tools.clangxx};
    argv.insert(argv.end(), tools.compile_flags.begin(), tools.compile_flags.end());
    argv.insert(argv.end(), {"-I" + output.string(), "-c", source.string(), "-o", objects.back()});
    // The lambda copies argv because the loop's vector is gone before the compile ends.
    compiles.push_back(std::async(std::launch::async, [argv] { return gt::RunTool(argv, kCompileTimeout); }));
  }
  // On an early return the futures left over still block in their destructors, so no compile
  // outlives this function.
  for (auto& compile : compiles) {
    if (auto done = compile.get(); !done) return std::unexpected(done.error());
  }

  const fs::path program = dir / "native";
  std::vector<std::string> argv = {tools.host_linker, "-o", program.string(), tools.native_driver};
  argv.insert(argv.end(), objects.begin(), objects.end());
  argv.insert(argv.end(), tools.link_items.begin(), tools.link_items.end());
  if (auto linked = gt::RunTool(argv, kCompileTimeout); !linked) return std::unexpected(linked.error());
  return program;
}

zav::Expected<gt::ProcessResult> RunNativeProgram(const fs::path& program, const fs::path& image,
                                                  const fs::path& runs, const std::vector<size_t>& skipped) {
  std::vector<std::string> argv = {program.string(), image.string(), runs.string()};
  // Indexes count from zero in run table order and follow the two file names as decimal arguments.
  for (const size_t run : skipped) argv.push_back(std::to_string(run));
  return gt::RunProcess(argv, kRunTimeout);
}

}  // namespace e2e
