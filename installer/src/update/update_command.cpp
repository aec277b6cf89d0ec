/*
 * Runs an update from the first request to the finished rebuild. The source is resolved, a plan
 * compares its branch with the checkout, and a check ends once the result is printed. Otherwise a
 * marker is written before files change and removed after the rebuild has succeeded, so an update
 * that stops in between is finished by a later run. The rebuild works through the functions in
 * UpdateRebuild, with a context made from the updated checkout.
 */
#include "update/update_command.h"

#include "platform/platform.h"
#include "update/apply_update.h"
#include "update/check_line.h"
#include "update/planning.h"
#include "update/update_source.h"
#include "util/console.h"
#include "util/files.h"
#include "util/format_size.h"
#include "util/text.h"

namespace installer {

namespace fs = std::filesystem;

namespace {

// The manifest and the lock are read from disk because the update may just have replaced them,
// while the context still holds the manifest loaded at the start. Each error returns before the
// marker is removed, so the next run builds again.
Result<> rebuild_after_update(const InstallerContext& context, const UpdateRebuild& rebuild,
                              const std::string& version) {
  auto manifest = load_manifest(join_rel(context.installer, "tovin2-installer.toml"));
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  auto patch_set = rebuild.read_patch_set(join_rel(context.installer, "generated.lock"));
  if (!patch_set) return std::unexpected(std::move(patch_set.error()));
  if (!*patch_set) return std::unexpected("the update has no installer/generated.lock");
  // A tree that does not match is no error: the negated answer becomes the regen option of the
  // install below.
  auto matches = rebuild.tree_matches_patch_set(context.root, **patch_set);
  if (!matches) return std::unexpected(std::move(matches.error()));
  if (!*matches) {
    print("    The port's patches changed: the game code is regenerated from your files (a few minutes).\n");
  }
  // The marker may go only after this has succeeded; removed earlier, a failed build would leave
  // current files and a next run with nothing to do. The result of the removal is ignored, since a
  // marker left behind only costs another rebuild.
  if (auto installed = rebuild.install(rebuild_context(context, std::move(*manifest), !*matches)); !installed) {
    return installed;
  }
  (void)platform::remove_file(pending_marker_path(context.root));
  print("    Updated to version " + version + ".\n");
  return {};
}

}  // namespace

fs::path pending_marker_path(const fs::path& root) { return join_rel(root, ".installer/update.pending"); }

void print_update_progress(std::string_view line) { print("    " + std::string(line) + "\n"); }

// Starts from default options and copies just the ones that shape a build, so check, repo and
// branch do not carry over into the install.
InstallerContext rebuild_context(const InstallerContext& context, PortManifest manifest, bool regen) {
  const InstallerOptions& given = context.options;
  InstallerOptions options;
  options.command = "install";
  options.jobs = given.jobs;
  options.build_jobs = given.build_jobs;
  options.python = given.python;
  options.cpu = given.cpu;
  options.force = given.force;
  options.root = context.root;
  options.regen = regen;
  options.yes = true;
  options.from_update = true;
  return InstallerContext{std::move(options), context.root, context.installer, std::move(manifest)};
}

Result<> update_command(const InstallerContext& context, const UpdateRebuild& rebuild) {
  const InstallerOptions& options = context.options;
  print(context.manifest.game.title + " PC port: update\n");
  print("Folder: " + path_text(context.root) + "\n");

  auto source = resolve_update_source(context.manifest, options.repo, options.branch);
  if (!source) return std::unexpected(std::move(source.error()));

  // A check changes nothing, so it needs neither the install functions nor an installed checkout.
  // For a real update, --force lifts the second condition but not the first.
  if (!options.check) {
    if (!rebuild.complete()) return std::unexpected("the update's rebuild is not available yet in this build");
    if (!options.force && !rebuild.installed(context.root)) {
      return std::unexpected(
          "this folder has not been installed yet (no .installer/state), so it may be a development tree whose\n"
          "    edits an update would overwrite. Run the installer first, or pass --force to update anyway.");
    }
  }

  print_heading("Checking for updates");
  print("    " + std::string(kGitHubWebHost) + "/" + source->repo + "  (branch " + source->branch + ")\n");
  const std::optional<unsigned> time_limit =
      options.check ? std::optional<unsigned>(kCheckTimeLimitSeconds) : std::nullopt;
  auto plan = plan_update(context.root, context.manifest, *source, time_limit);
  if (!plan) return std::unexpected(std::move(plan.error()));

  // The first ten of the commit's 40 digits serve as the version shown to the user; the marker
  // gets the full commit.
  const std::string version = plan->commit.substr(0, 10);
  // Read before this run writes its own marker, so it tells of an earlier update. Only a regular
  // file counts.
  const bool pending = platform::file_type(pending_marker_path(context.root)) == platform::FileType::regular;
  const bool changes = !plan->downloads.empty() || !plan->removals.empty();
  if (!changes) {
    print("    Already up to date (version " + version + ").\n");
  } else {
    print("    Version " + version + ": " + std::to_string(plan->downloads.size()) + " file(s) to download (" +
          format_size(download_size(*plan)) + "), " + std::to_string(plan->removals.size()) + " to remove [" +
          summarize_update(*plan) + "]\n");
  }

  // The check leaves before the first write. The marker's state goes along because matching files
  // alone do not show that the last update was built.
  if (options.check) {
    print(format_check_line(check_result(*plan, pending)));
    return {};
  }

  if (changes) {
    print_heading("Downloading the update");
    // The marker must exist before the first file changes: if applying stops halfway, or the build
    // fails later, the next plan may find no differences, and the marker is then what still leads
    // to the rebuild.
    if (auto marked = write_file_atomic(pending_marker_path(context.root), plan->commit); !marked) return marked;
    if (auto applied = apply_update(context.root, *source, *plan, print_update_progress); !applied) return applied;
    print("    Files updated to version " + version + ".\n");
  } else if (pending) {
    print("    The files are current, but the last update did not finish building; building now.\n");
  } else {
    print_heading("Done");
    print("    Nothing to do.\n");
    return {};
  }
  return rebuild_after_update(context, rebuild, version);
}

}  // namespace installer
