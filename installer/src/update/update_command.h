#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "main/options.h"
#include "pipeline/patch_set.h"
#include "toml/manifest.h"
#include "util/error_context.h"

// The `update` command: brings the checkout to the head of the port's
// branch and rebuilds; with --check it only reports, ending with the
// "UPDATE-CHECK" line.
namespace installer {

// What the update takes from the install pipeline: whether the checkout
// was installed (.installer/state records the game's executable), the
// patch set's reader and tree check, and the install flow that rebuilds.
// `update --check` needs none of them.
struct UpdateRebuild {
  std::function<bool(const std::filesystem::path& root)> installed;
  std::function<Result<std::optional<PatchSet>>(const std::filesystem::path& lock_file)> read_patch_set;
  std::function<Result<bool>(const std::filesystem::path& root, const PatchSet& set)> tree_matches_patch_set;
  std::function<Result<>(const InstallerContext& context)> install;

  bool complete() const { return installed && read_patch_set && tree_matches_patch_set && install; }
};

// How long `update --check` waits for each request, retries included, so
// that a server that stops answering cannot hold the launcher's check.
inline constexpr unsigned kCheckTimeLimitSeconds = 60;

Result<> update_command(const InstallerContext& context, const UpdateRebuild& rebuild);

// Prints the line with four blanks in front.
void print_update_progress(std::string_view line);

// .installer/update.pending: an update whose rebuild has not finished.
std::filesystem::path pending_marker_path(const std::filesystem::path& root);

// The context of the rebuild: install with this update's jobs, Python,
// processor choice and --force, without questions, the manifest read anew.
InstallerContext rebuild_context(const InstallerContext& context, PortManifest manifest, bool regen);

}  // namespace installer
