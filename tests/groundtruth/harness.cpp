/*
 * Runs each case under qemu and natively and compares the two outcomes run by run. The guest side
 * goes first, with one program for each mode that has runs, because the native side needs the
 * snippet addresses, the assembled words and the return addresses that linking produced. Collect
 * turns the output of either side into records, which the last loop of RunCases pairs up by index.
 * A tool or setup problem ends the whole call with an error, while a missing or differing record
 * only adds a failure text to the report.
 */
#include "groundtruth/harness.h"

#include <stdlib.h>

#include <optional>

#include "groundtruth/compare.h"
#include "groundtruth/run_data.h"
#include "groundtruth/toolchain.h"
#include "zav/error_codes.h"

namespace gt {
namespace {

// The results of one side for runs that share a program.
struct SideResults {
  // Indexed like the runs given to Collect; an empty entry means that the program left no record
  // for that run.
  std::vector<std::optional<RunOutput>> outputs;
  std::string problem;  // how the program ended when it did not end well
};

// A bad exit or text on standard error is no error here. The decoded records are kept and the
// ending goes into problem, so a crash costs only the runs that have no record.
zav::Expected<SideResults> Collect(const zav::Expected<ProcessResult>& process,
                                   const std::vector<Run>& runs, std::string_view side) {
  if (!process) return std::unexpected(process.error());
  auto outputs = DecodeOutputs(process->out, runs);
  if (!outputs) return std::unexpected(outputs.error());
  SideResults results{std::move(*outputs), {}};
  if (!process->ok() || !process->err.empty()) {
    results.problem = fmt::format("{} program: {}{}{}", side, process->Describe(),
                                  process->err.empty() ? "" : "\n", process->err);
  }
  return results;
}

zav::Expected<std::filesystem::path> MakeWorkDir(const std::filesystem::path& parent) {
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  // mkdtemp replaces the six X in place, so the same string holds the final path afterwards. It is
  // not tried when creating the parent failed.
  std::string pattern = (parent / "run-XXXXXX").string();
  if (error || mkdtemp(pattern.data()) == nullptr) {
    return zav::MakeError(zav::error_code::kOperationFailed, "cannot create a work folder in {}", parent.string());
  }
  return std::filesystem::path(pattern);
}

// Code given with the case wins over the translator, and the first function it defines becomes the
// entry. The translator may be left out as long as each case brings its own code.
zav::Expected<Translation> TranslationOf(const Case& c, const Snippet& snippet,
                                         const Translator& translate) {
  if (c.cpp.empty()) {
    if (!translate) return zav::MakeError(zav::error_code::kInvalidInput, "{}: [{}] has no cpp and no translator is given", c.source, c.name);
    return translate(c, snippet);
  }
  const auto names = DefinedFunctions(c.cpp);
  if (names.empty()) return zav::MakeError(zav::error_code::kInvalidInput, "{}: [{}] cpp defines no function", c.source, c.name);
  return Translation{c.cpp, names.front()};
}

std::string RunTitle(const Case& c, const Run& run) {
  const CaseRow& row = c.rows[run.row];
  return fmt::format("[{}] mode {}, row {} (line {}: {})", c.name, ModeName(run.mode), run.row + 1,
                     row.line, row.text);
}

}  // namespace

zav::Expected<Report> RunCases(const std::vector<Case>& cases, const Translator& translate) {
  const Toolchain& tools = BuildToolchain();
  if (const std::string missing = MissingTools(tools); !missing.empty()) {
    return zav::MakeError(zav::error_code::kOperationFailed, "the build found no {}", missing);
  }
  auto dir = MakeWorkDir(tools.work_dir);
  if (!dir) return std::unexpected(dir.error());

  std::vector<std::string> snippets;
  for (const Case& c : cases) snippets.push_back(c.assembly);

  // The guest side, one program per mode.
  std::vector<Run> runs;
  // Holds only modes that have runs, so its index is not the mode: with 64-bit cases alone, their
  // results are at 0.
  std::vector<SideResults> guest_results;
  // With three runs in mode 32 and two in mode 64, runs[3] has side 1 and index 0.
  std::vector<size_t> guest_side, guest_index;  // per run: which program, which record
  std::optional<std::vector<Snippet>> layout;
  for (Mode mode : {Mode::k32, Mode::k64}) {
    std::vector<Run> mode_runs;
    for (size_t ci = 0; ci < cases.size(); ++ci) {
      if (std::find(cases[ci].modes.begin(), cases[ci].modes.end(), mode) == cases[ci].modes.end()) continue;
      for (size_t r = 0; r < cases[ci].rows.size(); ++r) mode_runs.push_back(MakeRun(cases[ci], ci, r, mode));
    }
    if (mode_runs.empty()) continue;
    auto program = BuildGuestProgram(tools, mode, snippets, mode_runs, *dir);
    if (!program) return std::unexpected(program.error());
    // The first program built stands for both modes, since snippet addresses do not depend on the
    // mode.
    if (!layout) layout = program->snippets;
    auto results = Collect(RunGuestProgram(tools, *program), mode_runs, fmt::format("qemu ({})", ModeName(mode)));
    if (!results) return std::unexpected(results.error());
    for (size_t k = 0; k < mode_runs.size(); ++k) {
      // This address is known only after linking. It is filled in before the native side gets the
      // runs, so that both sides start with the same LR.
      mode_runs[k].input.lr = program->return_addresses[k];
      // The results are appended after this loop, so the current size is the index they will get.
      guest_side.push_back(guest_results.size());
      guest_index.push_back(k);
      runs.push_back(std::move(mode_runs[k]));
    }
    guest_results.push_back(std::move(*results));
  }
  if (!layout) return zav::MakeError(zav::error_code::kInvalidInput, "no case has a row to run");

  // The native side, one program for all runs.
  std::vector<Translation> translations;
  std::vector<uint32_t> entries;
  // Translations and entries follow the order of the cases, including cases without a row to run.
  for (size_t ci = 0; ci < cases.size(); ++ci) {
    auto translation = TranslationOf(cases[ci], (*layout)[ci], translate);
    if (!translation) return std::unexpected(translation.error());
    translations.push_back(std::move(*translation));
    entries.push_back((*layout)[ci].address);
  }
  auto native = Collect(RunNative(tools, translations, entries, runs, *dir), runs, "native");
  if (!native) return std::unexpected(native.error());

  Report report;
  report.work_dir = *dir;
  // How a program ended is quoted once, at its first run without a record, instead of at each of
  // them.
  std::vector<bool> noted(guest_results.size(), false);
  bool native_noted = false;
  for (size_t k = 0; k < runs.size(); ++k) {
    const Run& run = runs[k];
    const Case& c = cases[run.case_index];
    SideResults& guest = guest_results[guest_side[k]];
    const auto& guest_output = guest.outputs[guest_index[k]];
    const auto& native_output = native->outputs[k];
    std::string text;
    // A run without a record on either side cannot be compared, so it counts as failed. If both
    // lack one, the text names the guest program.
    if (!guest_output || !native_output) {
      text = fmt::format("{}: no result from the {}", RunTitle(c, run),
                         !guest_output ? "guest program" : "native program");
      if (!guest_output && !noted[guest_side[k]] && !guest.problem.empty()) {
        text += "\n    " + guest.problem;
        noted[guest_side[k]] = true;
      }
      if (!native_output && !native_noted && !native->problem.empty()) {
        text += "\n    " + native->problem;
        native_noted = true;
      }
    } else {
      const auto differences = CompareOutputs(*guest_output, *native_output, run, c.ignored);
      if (differences.empty()) {
        ++report.runs;
        continue;
      }
      text = RunTitle(c, run) + ":";
      for (const std::string& difference : differences) text += "\n    " + difference;
    }
    report.failures.push_back(std::move(text));
  }
  if (report.failures.empty()) {
    // A removal error is dropped because it does not change the outcome. The early error returns
    // above never get here, so their work files stay too.
    std::error_code ignored;
    std::filesystem::remove_all(*dir, ignored);
  }
  return report;
}

std::string Describe(const Report& report) {
  std::string text;
  for (const std::string& failure : report.failures) text += failure + "\n";
  if (!report.failures.empty()) text += fmt::format("(work files kept in {})\n", report.work_dir.string());
  return text;
}

}  // namespace gt
