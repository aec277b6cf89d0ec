/*
 * Runs the whole install as a chain in which the first failing step ends the command. The patch
 * set, the game and the state of the tree are checked before Python is set up and before anything
 * is generated, so most refusals come early. If the tree already matches the patch set,
 * regeneration is skipped but the executable check, the game link and the build still run.
 * Otherwise regenerate() runs the pipeline, applies the patches on top of its output and records
 * that in the state file, which install_command itself reads earlier to tell an installed tree
 * from a development one.
 */
#include "pipeline/install_command.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pipeline/game_checks.h"
#include "pipeline/game_link.h"
#include "pipeline/generated_snapshot.h"
#include "pipeline/install_state.h"
#include "pipeline/locate_game.h"
#include "pipeline/patch_set.h"
#include "pipeline/step_placeholders.h"
#include "pipeline/steps.h"
#include "toolchain/build_variants.h"
#include "toolchain/launcher_files.h"
#include "toolchain/python_env.h"
#include "util/console.h"
#include "util/files.h"
#include "util/patterns.h"
#include "util/write_guard.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStateFile = ".installer/state";

void report(std::string_view line) { print("    " + std::string(line) + "\n"); }

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// There are two ways to fail: the outer result carries a read error, and an empty optional inside
// it means there is no patch set, which gets its own message with a hint for maintainers.
Result<PatchSet> read_the_patch_set(const InstallerContext& context) {
  auto set = read_patch_set(join_rel(context.installer, "generated.lock"));
  if (!set) return std::unexpected(std::move(set.error()));
  if (!*set) {
    return std::unexpected(std::string(
        "installer/generated.lock is missing, so there is no patch set for this checkout.\n"
        "    (Maintainers: run `tovin2-installer make-patches --game <dir>` on the development tree.)"));
  }
  return std::move(**set);
}

// A development tree holds generated files that no patch set describes;
// installing would overwrite them.
Result<> refuse_unpublished_edits(const InstallerContext& context) {
  const GeneratedRules& rules = context.manifest.generated;
  auto listed = list_matching_files(context.root, rules.include, rules.exclude, SKIP_DIR_NAMES);
  if (!listed) return std::unexpected(std::move(listed.error()));
  // Loose files do not count as unpublished edits, so a checkout whose sole generated files are
  // loose ones passes.
  std::erase_if(*listed, [&](const std::string& path) { return any_pattern_matches(rules.loose, path); });
  if (listed->empty()) return {};
  return std::unexpected(
      std::to_string(listed->size()) + " generated file(s) already exist here (e.g. " + listed->front() +
      ") and do not match the port's patch set.\n"
      "    This looks like a development tree with unpublished edits; installing would overwrite them.\n"
      "    Run `make-patches` first, use a clean checkout (or `export`), or pass --force to replace them.");
}

// The `outputs` patterns of the optional steps that failed, in manifest
// order.
std::vector<std::string> failed_outputs(const PortManifest& manifest, const std::vector<std::string>& failed) {
  // A step's outputs are taken from the manifest because run_pipeline reports failures by step id
  // alone.
  std::vector<std::string> patterns;
  for (const Step& step : manifest.steps) {
    if (std::find(failed.begin(), failed.end(), step.id) == failed.end()) continue;
    patterns.insert(patterns.end(), step.outputs.begin(), step.outputs.end());
  }
  return patterns;
}

// The pipeline, the patches and the install state's mark; with an update's
// snapshot, the files that came out the same get their times back.
Result<> regenerate(const InstallerContext& context, const PatchSet& patch_set, const PlaceholderContext& placeholders,
                    const std::string& xex_sha256) {
  std::vector<FileSnapshot> snapshots;
  // Taken before the pipeline starts, since it overwrites the files whose times are to be kept. A
  // plain install takes no snapshot, and the list stays empty.
  if (context.options.from_update) {
    auto taken = snapshot_generated_files(context.root, patch_set.entries);
    if (!taken) return std::unexpected(std::move(taken.error()));
    snapshots = std::move(*taken);
  }

  print_heading("Regenerating the game code from your files");
  auto failed = run_pipeline(context.manifest, context.root, placeholders, xex_sha256, context.options.regen);
  if (!failed) return std::unexpected(std::move(failed.error()));
  // The value lists optional steps that failed; these are a warning and the install goes on, while
  // an error in the result itself has already returned above.
  if (!failed->empty()) {
    print("    WARNING: optional steps failed: " + joined(*failed) + " (the matching features stay off)\n");
  }

  print_heading("Applying the port's patches");
  // The patterns of failed optional steps go to apply_patch_set as skipped, because their outputs
  // may not be there to patch.
  const std::vector<std::string> skipped = failed_outputs(context.manifest, *failed);
  if (auto applied = apply_patch_set(context.manifest, context.root, context.installer, patch_set, skipped);
      !applied) {
    return applied;
  }

  auto state_path = target_below(context.root, kStateFile);
  if (!state_path) return std::unexpected(std::move(state_path.error()));
  // The state is read from disk again instead of being started empty, so the step ids and the
  // executable hash already in the file survive the rewrite.
  InstallState state = read_install_state(*state_path);
  // Reached only after apply_patch_set succeeded; a failure there returns earlier and does not set
  // the mark.
  state.applied = true;
  if (auto written = write_install_state(*state_path, state); !written) return written;
  // This follows the patches because a file counts as unchanged by its final contents: pipeline
  // output alone would differ from the snapshot wherever a patch changes it.
  if (!snapshots.empty()) {
    const size_t unchanged = restore_unchanged_times(snapshots);
    report(std::to_string(unchanged) + " of " + std::to_string(snapshots.size()) +
           " generated file(s) unchanged by this update (they will not be recompiled)");
  }
  return {};
}

}  // namespace

Result<> install_command(const InstallerContext& context) {
  const InstallerOptions& options = context.options;
  print(context.manifest.game.title + " PC port installer\n");
  print("\nCheckout: " + path_text(context.root) + "\n");

  // Read before the game is looked for, so a checkout without a patch set fails before the player
  // is asked for a disc.
  auto patch_set = read_the_patch_set(context);
  if (!patch_set) return std::unexpected(std::move(patch_set.error()));

  print_heading("Game files");
  auto game = locate_game(context);
  if (!game) return std::unexpected(std::move(game.error()));
  if (auto checked = check_title_id(context, *game); !checked) return checked;

  print_heading("Checking the generated sources");
  bool skip_regeneration = false;
  // --regen leaves skip_regeneration false without comparing the tree, so the pipeline runs even
  // when the files already match.
  if (!options.regen) {
    auto matches = tree_matches_patch_set(context.root, *patch_set);
    if (!matches) return std::unexpected(std::move(matches.error()));
    if (*matches) {
      report("All " + std::to_string(patch_set->entries.size()) +
             " generated files already match the port's patch set.");
      skip_regeneration = true;
    }
  }

  const InstallState state = read_install_state(join_rel(context.root, kStateFile));
  // A recorded executable hash shows that the installer has worked in this tree before, so
  // generated files that differ are taken as its own output, for example from an interrupted run.
  // Without that record they may be someone's edits, and only --force lets them be replaced.
  if (!skip_regeneration && !state.xex && !options.force) {
    if (auto clean = refuse_unpublished_edits(context); !clean) return clean;
  }

  auto python = setup_python(context);
  if (!python) return std::unexpected(std::move(python.error()));

  print_heading("Executable");
  // The executable is checked even when regeneration is skipped. The pointer is never null here,
  // so a hash in the patch set always takes part in the comparison.
  auto xex_sha256 = check_xex_version(context, game->xex, &*patch_set);
  if (!xex_sha256) return std::unexpected(std::move(xex_sha256.error()));

  // The link is made before the pipeline runs, so its steps can find the game at the fixed place
  // in the checkout. A manifest without a link name does without it.
  if (const auto& link_name = context.manifest.game.link_name) {
    if (auto linked = link_game_folder(context.root, *link_name, game->folder); !linked) return linked;
  }

  const PlaceholderContext placeholders = step_placeholders(context, context.root, *game, *python);
  if (skip_regeneration) {
    report("Skipping regeneration (--regen redoes it).");
  } else if (auto regenerated = regenerate(context, *patch_set, placeholders, *xex_sha256); !regenerated) {
    return regenerated;
  }

  // Stops after the sources and the game link are in place; neither the build nor the launcher
  // files are touched.
  if (options.no_build) {
    print_heading("Sources are ready (--no-build)");
    return {};
  }
  // The placeholders made for the pipeline serve the build as well, so both see the same game
  // folder and Python.
  auto built = build_variants(context, placeholders);
  if (!built) return std::unexpected(std::move(built.error()));
  auto script = write_launcher_files(context, *built);
  if (!script) return std::unexpected(std::move(script.error()));
  print_heading("Done");
  report("Start the game with: " + path_text(*script));
  return {};
}

}  // namespace installer
