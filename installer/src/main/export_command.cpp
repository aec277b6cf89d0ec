/*
 * Copies the publishable source tree to the folder given with --out and prints how many files and
 * bytes that made. The copying is done by export_tree; before it starts, a folder in which an
 * entry can be listed is refused, which keeps the export from mixing with files already there.
 */
#include "main/maintainer_commands.h"
#include "pipeline/export_tree.h"
#include "platform/platform.h"
#include "util/console.h"
#include "util/format_size.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

// A folder whose listing shows at least one entry; a missing or unlistable
// one is no obstacle.
bool holds_entries(const fs::path& folder) {
  if (platform::file_type(folder) != platform::FileType::directory) return false;
  auto reader = platform::open_directory(folder);
  if (!reader) return false;
  // A failed read and the end of the listing both lead to false; only a real entry makes the
  // folder count as occupied.
  const auto entry = reader->next();
  return entry && *entry;
}

}  // namespace

Result<> export_command(const InstallerContext& context) {
  if (!context.options.out) return std::unexpected("export needs --out <dir>");
  const fs::path& out = *context.options.out;
  if (holds_entries(out)) return std::unexpected(path_text(out) + " is not empty");
  auto exported = export_tree(context.manifest, context.root, out);
  if (!exported) return std::unexpected(std::move(exported.error()));
  print("    Exported " + std::to_string(exported->files) + " files (" + format_size(exported->bytes) + ") to " +
        path_text(out) + "\n");
  print("    Nothing matching [generated] or [export].exclude was copied. Review the tree before publishing.\n");
  return {};
}

}  // namespace installer
