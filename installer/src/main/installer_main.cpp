/*
 * Takes the program from its arguments to its exit status. Help and extract-iso run first because
 * they need no checkout; for the other commands the checkout is found, its manifest is loaded, and
 * both go with the options into a context for the handler picked from a table. Errors come back as
 * text through the return values and are printed in installer_main.
 */
#include "main/installer_main.h"

#include <optional>
#include <string_view>

#include "iso/extract_iso_command.h"
#include "main/arguments.h"
#include "main/doctor_command.h"
#include "main/maintainer_commands.h"
#include "pipeline/install_command.h"
#include "pipeline/install_state.h"
#include "pipeline/patch_set.h"
#include "platform/platform.h"
#include "update/update_command.h"
#include "util/console.h"
#include "util/files.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kManifestPath = "installer/tovin2-installer.toml";

// The commands that need the checkout, each with its handler.
struct CommandEntry {
  std::string_view word;
  Result<> (*run)(const InstallerContext& context);
};

// The update rebuilds with the install flow; a checkout counts as installed
// when its install state records the game's executable.
Result<> run_update(const InstallerContext& context) {
  const UpdateRebuild rebuild{
      [](const fs::path& root) { return read_install_state(join_rel(root, ".installer/state")).xex.has_value(); },
      read_patch_set, tree_matches_patch_set, install_command};
  return update_command(context, rebuild);
}

// Holds the parser's command words except help and extract-iso, which run_command handles before
// the lookup. A new command needs an entry both here and in the parser's table.
constexpr CommandEntry kCommands[] = {
    {"doctor", doctor_command},   {"update", run_update},       {"export", export_command},
    {"install", install_command}, {"package", package_command}, {"make-patches", make_patches_command},
};

// The first of the start and at most seven ancestors that is a checkout.
std::optional<fs::path> search_upwards(const fs::path& start) {
  fs::path candidate = start;
  for (int tested = 0; tested < 8; ++tested) {
    if (is_checkout_root(candidate)) return full_path(candidate);
    fs::path parent = candidate.parent_path();
    // The parent of a root folder is that folder itself, and a relative path runs out into an
    // empty one; both end the search early. From "/a/b" the tests are "/a/b", "/a" and "/", then
    // it stops.
    if (parent.empty() || parent == candidate) break;
    candidate = std::move(parent);
  }
  return std::nullopt;
}

}  // namespace

bool is_checkout_root(const fs::path& folder) {
  return platform::file_type(join_rel(folder, kManifestPath)) == platform::FileType::regular;
}

Result<fs::path> find_checkout_root(const InstallerOptions& options) {
  if (options.root) {
    // A --root that is not a checkout is an error; the search below is not tried in its place.
    if (is_checkout_root(*options.root)) return full_path(*options.root);
    return std::unexpected(path_text(*options.root) + " has no installer/tovin2-installer.toml");
  }
  std::vector<fs::path> starts;
  if (auto cwd = platform::current_directory()) starts.push_back(*cwd);
  // This start is the program file and not its folder, so the file uses up the first of the eight
  // tests. The current folder comes before it and wins when both lie in a checkout.
  if (auto exe = platform::current_executable()) starts.push_back(full_path(*exe));
  for (const fs::path& start : starts) {
    if (auto root = search_upwards(start)) return *root;
  }
  return std::unexpected(
      "could not find the port checkout (a folder with installer/tovin2-installer.toml). Run the installer "
      "from inside it, or pass --root.");
}

Result<> run_command(InstallerOptions options) {
  if (options.command == "help") {
    print(kUsageText);
    return {};
  }
  if (options.command == "extract-iso") {
    if (!options.iso) return std::unexpected("extract-iso needs --iso <file.iso>");
    if (!options.out) return std::unexpected("extract-iso needs --out <folder>");
    return extract_iso_command(*options.iso, *options.out);
  }
  auto root = find_checkout_root(options);
  if (!root) return std::unexpected(std::move(root.error()));
  auto manifest = load_manifest(join_rel(*root, kManifestPath));
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  // Copied because the options are moved into the context on the next line, while the lookup still
  // needs the word.
  const std::string command = options.command;
  const InstallerContext context{std::move(options), *root, join_rel(*root, "installer"), std::move(*manifest)};
  for (const CommandEntry& entry : kCommands) {
    if (entry.word == command) return entry.run(context);
  }
  // The parser admits no other command word.
  return std::unexpected("unknown command '" + command + "'");
}

int installer_main(const std::vector<std::string>& args) {
  const bool interactive = is_interactive_start(args);
  auto options = parse_arguments(args);
  if (!options) {
    print_error("error: " + options.error() + "\n");
    return 2;
  }
  // The parser does not set this field, so it is filled in from the raw arguments before the
  // options are handed on.
  options->interactive = interactive;
  const auto outcome = run_command(std::move(*options));
  if (!outcome) {
    print_error("\n");
    print_error("ERROR: " + outcome.error() + "\n");
  }
  // The wait comes after the error text, so a window opened by a double click stays until the
  // message has been read.
  if (interactive) ask_line("\nPress Enter to close this window.");
  return outcome ? 0 : 1;
}

}  // namespace installer
