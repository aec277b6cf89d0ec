/*
 * Runs the manifest's steps in order and keeps a state file that lets a later run resume. The
 * state is loaded first and reset when it belongs to another executable, then each step is either
 * skipped or run, once or per matching file. Each success is saved before the next step starts. A
 * required step's failure ends the run, while an optional one's is collected for the caller.
 */
#include <algorithm>

#include "pipeline/install_state.h"
#include "pipeline/steps.h"
#include "util/console.h"
#include "util/files.h"
#include "util/patterns.h"
#include "util/write_guard.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

// The pattern below the root that a `for_each` text names.
std::string for_each_pattern(const fs::path& root, const std::string& expanded) {
  // A text that names a place below the root is cut to its relative form, because the walk yields
  // paths relative to the root. Other text is taken as a pattern already, with its separators made
  // "/".
  if (auto rel = relative_path(root, text_path(expanded))) return *rel;
  std::string pattern = expanded;
  std::replace(pattern.begin(), pattern.end(), '\\', '/');
  return pattern;
}

// Runs the step once per file that its `for_each` pattern matches. The
// outer error is the pipeline's own; the inner one the step's.
Result<Result<>> run_for_each(const Step& step, const PlaceholderContext& context, const fs::path& root) {
  auto expanded = expand_placeholders(context, *step.for_each);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  const std::string pattern = for_each_pattern(root, *expanded);
  // The list is complete before the first run, so files that the step itself creates are not
  // picked up. The predicate keeps the walk out of folders where the pattern cannot match.
  auto files = walk_files(root, SKIP_DIR_NAMES,
                          [&](std::string_view folder) { return pattern_may_match_below(pattern, folder); });
  if (!files) return std::unexpected(std::move(files.error()));
  const std::vector<std::string> include = {pattern};
  const std::vector<std::string> matching = filter_by_patterns(*files, include, {});
  // Matching nothing counts as the step's own failure, an inner error, so an optional step
  // survives it with a warning.
  if (matching.empty()) return Result<>(std::unexpected("no files match " + pattern));
  for (const std::string& file : matching) {
    PlaceholderContext per_file = context;
    per_file.set_path("file", join_rel(root, file));
    // The first failing file ends the step; the files after it are not tried.
    if (auto ran = run_step(step, per_file, root, {}, std::nullopt); !ran) return ran;
  }
  return Result<>();
}

// Erasing first keeps each id in the list once when a recorded step runs again.
void record_done(InstallState& state, const std::string& id) {
  std::erase(state.done, id);
  state.done.push_back(id);
}

}  // namespace

Result<std::vector<std::string>> run_pipeline(const PortManifest& manifest, const fs::path& root,
                                              const PlaceholderContext& context, std::string_view xex_sha256,
                                              bool regenerate) {
  auto state_path = target_below(root, ".installer/state");
  if (!state_path) return std::unexpected(std::move(state_path.error()));
  InstallState state = read_install_state(*state_path);
  if (regenerate || state.xex != xex_sha256) {
    state = InstallState{{}, std::string(xex_sha256), false};
    // The reset is saved before any step runs, so an interrupted run cannot leave the old records
    // behind to be taken as current.
    if (auto written = write_install_state(*state_path, state); !written) return std::unexpected(written.error());
  }
  if (auto made = create_dir_all(join_rel(root, ".installer/work")); !made) {
    return std::unexpected(std::move(made.error().text));
  }

  std::vector<std::string> failed_optional;
  const size_t n = manifest.steps.size();
  bool a_step_ran = false;
  for (size_t i = 0; i < n; ++i) {
    const Step& step = manifest.steps[i];
    const std::string counter = "[" + std::to_string(i + 1) + "/" + std::to_string(n) + "] ";
    // Skipping ends at the first step that runs, since later steps may use its output. If optional
    // B failed last time, the state holds A and C: the next run skips A, runs B, and runs C again
    // although it is recorded.
    if (!a_step_ran && std::find(state.done.begin(), state.done.end(), step.id) != state.done.end()) {
      print("    " + counter + step.title + " (already done)\n");
      continue;
    }
    state.applied = false;
    print_heading(counter + step.title);
    if (step.note) print("    " + *step.note + "\n");

    Result<> outcome;
    if (step.for_each) {
      auto ran = run_for_each(step, context, root);
      if (!ran) return std::unexpected(std::move(ran.error()));
      outcome = std::move(*ran);
    } else {
      outcome = run_step(step, context, root, {}, std::nullopt);
    }
    // Set after a failed optional step too, so the steps behind it are run afresh.
    a_step_ran = true;

    if (outcome) {
      record_done(state, step.id);
      if (auto written = write_install_state(*state_path, state); !written) return std::unexpected(written.error());
    } else if (!step.optional) {
      return std::unexpected("step '" + step.id + "' failed: " + outcome.error());
    } else {
      print("    WARNING: optional step '" + step.id + "' failed: " + outcome.error() + "\n");
      failed_optional.push_back(step.id);
    }
  }
  return failed_optional;
}

}  // namespace installer
