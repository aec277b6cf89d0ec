#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "e2e/call_table.h"
#include "e2e/corpus_build.h"
#include "e2e/guest_image.h"
#include "e2e/guest_program.h"
#include "e2e/native_program.h"
#include "e2e/recompile.h"
#include "e2e/run_table.h"
#include "e2e/tools.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Every level with switch tables of absolute addresses, and all but -O3
// also with gcc's default tables of offsets from the table; -O2 once more
// with the configuration switches that the README recommends for speed.
const Level kLevels[] = {
    {"O0", {"-O0", "-mno-relative-jumptables"}}, {"O1", {"-O1", "-mno-relative-jumptables"}},
    {"O2", {"-O2", "-mno-relative-jumptables"}}, {"O3", {"-O3", "-mno-relative-jumptables"}},
    {"Os", {"-Os", "-mno-relative-jumptables"}}, {"O0_relative_tables", {"-O0"}},
    {"O1_relative_tables", {"-O1"}},             {"O2_relative_tables", {"-O2"}},
    {"Os_relative_tables", {"-Os"}},
    {"O2_recommended_switches",
     {"-O2", "-mno-relative-jumptables"},
     {"ctr_as_local", "xer_as_local", "reserved_as_local", "cr_as_local", "non_argument_as_local",
      "non_volatile_as_local"}},
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out) << "cannot write " << path;
}

// The functions whose calls are left out at the level, with the reasons.
// Difference rows name optimisation levels: a level such as
// "O2_relative_tables" takes the rows of "O2", the part before the '_'.
std::set<std::string> LeftOut(const CallTable& table, const std::string& level) {
  const std::string optimisation = level.substr(0, level.find('_'));
  std::set<std::string> names;
  for (const Difference& difference : table.differences) {
    if (std::find(difference.levels.begin(), difference.levels.end(), optimisation) == difference.levels.end()) {
      continue;
    }
    names.insert(difference.function);
    std::cout << "[ differs  ] " << level << " " << difference.function << " (" << difference.source
              << "): " << difference.reason << "\n";
  }
  return names;
}

// The stops of the generated code outside the functions left out, one a
// line. A function left out may stop where it uses an instruction that the
// toolkit does not translate.
std::string UnexpectedStops(const std::vector<std::string>& stops, const std::set<std::string>& left_out,
                            const std::map<std::string, uint32_t>& functions) {
  std::set<std::string> allowed;
  for (const std::string& name : left_out) {
    if (const auto function = functions.find(name); function != functions.end()) {
      allowed.insert(fmt::format("sub_{:08X}:", function->second));
    }
  }
  std::string text;
  for (const std::string& stop : stops) {
    if (!allowed.contains(stop.substr(0, stop.find(':') + 1))) text += stop + "\n";
  }
  return text;
}

// The results of one side, and how its program ended when it did not end well.
struct SideResults {
  std::vector<std::optional<RunResult>> results;
  std::string problem;
};

SideResults Collect(const zav::Expected<gt::ProcessResult>& process, const std::vector<CallRun>& runs,
                    std::string_view side) {
  SideResults side_results{std::vector<std::optional<RunResult>>(runs.size()), {}};
  if (!process) {
    side_results.problem = fmt::format("{} program: {}", side, process.error().message);
    return side_results;
  }
  if (auto results = DecodeResults(process->out, runs)) {
    side_results.results = std::move(*results);
  } else {
    side_results.problem = fmt::format("{} program: {}", side, results.error().message);
  }
  if (!process->ok() || !process->err.empty()) {
    side_results.problem += fmt::format("{} program: {}\n{}\n", side, process->Describe(), process->err);
  }
  return side_results;
}

// The native side, run again after each crash without the run that crashed
// (the first run after the last record), so that one crash does not hide
// the results of the runs after it.
SideResults RunNativeSide(const fs::path& program, const fs::path& image, const fs::path& table,
                          const std::vector<CallRun>& runs) {
  SideResults native{std::vector<std::optional<RunResult>>(runs.size()), {}};
  std::vector<size_t> skipped;
  while (skipped.size() < runs.size()) {
    const auto process = RunNativeProgram(program, image, table, skipped);
    SideResults attempt = Collect(process, runs, "native");
    size_t next = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
      if (!attempt.results[k]) continue;
      native.results[k] = std::move(attempt.results[k]);
      next = k + 1;
    }
    native.problem += attempt.problem;
    if (!process || process->ok()) break;
    while (next < runs.size() && std::find(skipped.begin(), skipped.end(), next) != skipped.end()) ++next;
    if (next == runs.size()) break;
    native.problem += fmt::format("(the native program stopped in the call of {}: {})\n", runs[next].call->source,
                                  runs[next].call->text);
    skipped.push_back(next);
  }
  return native;
}

class CorpusLevel : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    if (const std::string missing = MissingTools(BuildTools()); !missing.empty()) {
      GTEST_SKIP() << "not found by the build: " << missing;
    }
    std::error_code error;
    fs::create_directories(BuildTools().work_dir, error);
    std::string pattern = (BuildTools().work_dir / (GetParam().name + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot create a work folder in " << BuildTools().work_dir;
    dir_ = pattern;
  }

  void TearDown() override {
    std::error_code error;
    if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_, error);
    if (HasFailure()) std::cout << "work files kept in " << dir_ << "\n";
  }

  fs::path dir_;
};

// The corpus compiled by the cross compiler at one optimisation level,
// recompiled by the toolkit and compiled with clang++: every call of the
// call tables gives the same results natively as under qemu.
TEST_P(CorpusLevel, TranslatedFunctionsComputeWhatTheGuestComputes) {
  const Tools& tools = BuildTools();
  const std::vector<fs::path> sources = CorpusSources(tools);
  ASSERT_FALSE(sources.empty()) << "no corpus in " << tools.corpus_dir;
  CallTable table;
  for (const fs::path& source : sources) {
    auto parsed = ParseCallTable(ReadText(source), source.filename().string());
    ASSERT_TRUE(parsed) << parsed.error().message;
    table.calls.insert(table.calls.end(), parsed->calls.begin(), parsed->calls.end());
    table.differences.insert(table.differences.end(), parsed->differences.begin(), parsed->differences.end());
  }

  auto executable = BuildCorpus(tools, sources, GetParam(), dir_);
  ASSERT_TRUE(executable) << executable.error().message;
  auto recompiled = Recompile(dir_, GetParam().switches);
  ASSERT_TRUE(recompiled) << recompiled.error().message;
  const std::set<std::string> left_out = LeftOut(table, GetParam().name);
  const std::string stops = UnexpectedStops(recompiled->stops, left_out, executable->functions);
  EXPECT_TRUE(stops.empty()) << "the generated code stops in:\n" << stops;
  auto image = LoadImage(executable->xex);
  ASSERT_TRUE(image) << image.error().message;

  std::vector<CallRun> runs;
  for (const Call& call : table.calls) {
    if (left_out.contains(call.function)) continue;
    const auto function = executable->functions.find(call.function);
    ASSERT_NE(function, executable->functions.end()) << call.source << ": no function " << call.function;
    CallRun run{function->second, &call, {}};
    for (const Block& block : call.blocks) run.watches.push_back({block.address, uint32_t(block.bytes.size())});
    run.watches.insert(run.watches.end(), image->writable.begin(), image->writable.end());
    runs.push_back(std::move(run));
  }
  ASSERT_FALSE(runs.empty());
  const fs::path image_file = dir_ / "image.bin";
  const fs::path runs_file = dir_ / "runs.bin";
  WriteBytes(image_file, image->bytes);
  WriteBytes(runs_file, EncodeRunTable(runs));

  auto guest_program = BuildGuestProgram(tools, image_file, image->base, runs_file, dir_);
  ASSERT_TRUE(guest_program) << guest_program.error().message;
  auto native_program = BuildNativeProgram(tools, recompiled->output, dir_);
  ASSERT_TRUE(native_program) << native_program.error().message;
  const SideResults guest = Collect(RunGuestProgram(tools, *guest_program), runs, "qemu");
  const SideResults native = RunNativeSide(*native_program, image_file, runs_file, runs);

  std::string failures;
  for (size_t k = 0; k < runs.size(); ++k) {
    const Call& call = *runs[k].call;
    if (!guest.results[k] || !native.results[k]) {
      failures += fmt::format("{} {}: no result from the {} program\n", call.source, call.text,
                              !guest.results[k] ? "qemu" : "native");
      continue;
    }
    const auto differences = CompareResults(*guest.results[k], *native.results[k], runs[k]);
    if (differences.empty()) continue;
    failures += fmt::format("{} {}:\n", call.source, call.text);
    for (const std::string& difference : differences) failures += "    " + difference + "\n";
  }
  EXPECT_TRUE(failures.empty()) << failures << guest.problem << native.problem;
}

INSTANTIATE_TEST_SUITE_P(Levels, CorpusLevel, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
