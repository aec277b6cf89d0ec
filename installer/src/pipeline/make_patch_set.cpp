/*
 * Produces a patch set by replaying what a player's install does: it exports a clean tree into
 * .installer/fresh, links the game there, runs the pipeline on it and has make_patches compare the
 * result with the checkout. The pipeline works on the fresh tree, so the maintainer's own
 * generated files stay as they are and serve as the wanted result. Files that need attention are
 * reported at the end and make the command fail unless --allow-leaks is set.
 */
#include "pipeline/export_tree.h"
#include "pipeline/game_link.h"
#include "pipeline/make_patches.h"
#include "pipeline/step_placeholders.h"
#include "pipeline/steps.h"
#include "platform/platform.h"
#include "util/console.h"
#include "util/files.h"
#include "util/format_size.h"
#include "util/remove_tree.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

void report(std::string_view line) { print("    " + std::string(line) + "\n"); }

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

// Removes the fresh tree of an earlier run. The game folder link goes
// first, and no link inside the tree is ever followed: the game's files
// stay where they are.
Result<> remove_fresh(const PortManifest& manifest, const fs::path& fresh) {
  report("Removing the previous " + path_text(fresh));
  if (manifest.game.link_name) {
    auto link = join_checked(fresh, *manifest.game.link_name);
    if (!link) return std::unexpected(std::move(link.error()));
    // Only a link is removed here; anything else at this place is left to remove_tree below.
    const auto status = platform::link_status(*link);
    if (status && status->kind == platform::EntryKind::link) {
      if (auto removed = remove_link(*link); !removed) return removed;
    }
  }
  return removing_error.wrap(remove_tree(fresh), fresh);
}

void report_attention(const std::vector<AttentionItem>& attention) {
  print_heading(std::to_string(attention.size()) + " file(s) need attention before this patch set can be published");
  for (const AttentionItem& item : attention) {
    report(item.path);
    print("        " + item.message + "\n");
  }
}

}  // namespace

Result<> make_patch_set(const InstallerContext& context, const LocatedGame& game, const fs::path& python,
                        std::string_view xex_sha256) {
  const PortManifest& manifest = context.manifest;
  const InstallerOptions& options = context.options;
  const fs::path fresh = join_rel(context.root, ".installer/fresh");

  // With --keep-fresh an existing tree stays, and the export below is passed over as well.
  if (platform::link_status(fresh) && !options.keep_fresh) {
    if (auto removed = remove_fresh(manifest, fresh); !removed) return removed;
  }
  // The place is looked at again because the block above may just have removed the tree; it is
  // exported both then and on a first run.
  if (!platform::link_status(fresh)) {
    print_heading("Exporting a clean tree (what a player downloads)");
    // The output lies inside the root being exported, which works because export_tree leaves its
    // own output folder out.
    auto exported = export_tree(manifest, context.root, fresh);
    if (!exported) return std::unexpected(std::move(exported.error()));
    report(std::to_string(exported->files) + " files, " + format_size(exported->bytes) + " -> " + path_text(fresh));
  }
  // Also done for a kept tree: the link may lead to the game folder of an earlier run, and
  // link_game_folder then replaces it.
  if (manifest.game.link_name) {
    if (auto linked = link_game_folder(fresh, *manifest.game.link_name, game.folder); !linked) return linked;
  }

  // The placeholders are built for the fresh tree, not for the checkout, so that the steps write
  // there.
  const PlaceholderContext placeholders = step_placeholders(context, fresh, game, python);
  print_heading("Running the pipeline on the clean tree");
  auto failed = run_pipeline(manifest, fresh, placeholders, xex_sha256, options.regen);
  if (!failed) return std::unexpected(std::move(failed.error()));
  // Failed optional steps do not stop the run, but whatever they should have produced is then
  // missing from the fresh tree during the comparison.
  if (!failed->empty()) report("WARNING: optional steps failed: " + joined(*failed));

  print_heading("Diffing the pipeline's output against your tree");
  auto attention = make_patches(manifest, fresh, context.root, context.installer, xex_sha256);
  if (!attention) return std::unexpected(std::move(attention.error()));
  if (!attention->empty()) {
    report_attention(*attention);
    // By now make_patches has already put the patches and generated.lock in place, so this error
    // leaves them on disk; it keeps the command from reporting success.
    if (!options.allow_leaks) {
      return std::unexpected("fix the steps above (or pass --allow-leaks to accept them knowingly)");
    }
  }

  print_heading("Done");
  report("Commit installer/generated.lock and installer/patches/ with the port.");
  report("The game-data patches (installer/data-patches/) are made separately; see installer/README.md.");
  return {};
}

}  // namespace installer
