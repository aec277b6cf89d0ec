/*
 * Builds the one-file setup program from a stub executable, the checkout's publishable files and
 * two further programs. The stub and the launcher are expected beside the running installer, which
 * packs itself as well. The file list is narrowed first, so that neither the output nor second
 * copies of the programs get in, and write_setup_payload then receives the stub and the finished
 * list.
 */
#include <algorithm>
#include <vector>

#include "main/maintainer_commands.h"
#include "main/setup_payload.h"
#include "pipeline/export_tree.h"
#include "pipeline/patch_set.h"
#include "platform/platform.h"
#include "util/console.h"
#include "util/files.h"
#include "util/format_size.h"
#include "util/text.h"

namespace installer {

namespace {

namespace fs = std::filesystem;

// How the programs that go into the setup are built.
constexpr std::string_view kReleaseBuild =
    "cmake -S installer -B build/release-windows -G Ninja -DCMAKE_BUILD_TYPE=Release "
    "-DCMAKE_TOOLCHAIN_FILE=installer/cmake/mingw-w64.cmake && cmake --build build/release-windows";

Result<> require_program(const fs::path& path) {
  const auto status = platform::link_status(path);
  // Only a plain file passes. A failed status and any other kind of entry give the same message,
  // which includes the build command.
  if (status && status->kind == platform::EntryKind::file) return {};
  return std::unexpected(path_text(path) + " is missing; build everything first: " + std::string(kReleaseBuild));
}

}  // namespace

Result<> package_command(const InstallerContext& context) {
  if (!context.options.out) return std::unexpected("package needs --out <setup.exe>");
  const fs::path& out = *context.options.out;
  auto set = read_patch_set(join_rel(context.installer, "generated.lock"));
  if (!set) return std::unexpected(std::move(set.error()));
  // Only the presence of the patch set matters to this command; its contents are not used further
  // on.
  if (!*set) return std::unexpected("installer/generated.lock is missing; run make-patches first");

  const auto exe = platform::current_executable();
  if (!exe) return std::unexpected(exe.error().text);
  if (!exe->has_parent_path()) return std::unexpected(std::string("no exe folder"));
  const fs::path folder = exe->parent_path();
  const fs::path stub = platform::join_windows(folder, "tovin2-setup.exe");
  const fs::path launcher = platform::join_windows(folder, "tovin2-launch.exe");
  for (const fs::path& program : {stub, launcher}) {
    if (auto found = require_program(program); !found) return found;
  }

  // An output inside the checkout is never packed into itself: its first
  // folder is left out, and so is an earlier setup file at the top.
  std::vector<std::string> skip;
  if (context.manifest.game.link_name) skip.push_back(*context.manifest.game.link_name);
  const auto inside = relative_path(full_path(context.root), full_path(out));
  if (inside) {
    // For an output at "dist/setup.exe" the slash is at index 4, so the whole "dist" folder is
    // skipped. For "setup.exe" at the top there is no slash, and the erase after the listing
    // removes that single path.
    if (const size_t slash = inside->find('/'); slash != std::string::npos) skip.push_back(inside->substr(0, slash));
  }
  auto files = export_file_list(context.manifest, context.root, skip);
  if (!files) return std::unexpected(std::move(files.error()));
  if (inside) std::erase(*files, *inside);

  // The two programs go last; copies of them in the checkout (an
  // installed checkout has both) would be second entries of the same name.
  const PayloadEntry programs[] = {{"installer/tovin2-installer.exe", *exe},
                                   {context.manifest.game.title + ".exe", launcher}};
  // Letter case is ignored because Windows file names normally are case-insensitive:
  // "Installer/Tovin2-Installer.exe" would land on the same file as the packed installer.
  std::erase_if(*files, [&](const std::string& path) {
    return std::any_of(std::begin(programs), std::end(programs),
                       [&](const PayloadEntry& program) { return ascii_iequals(path, program.name); });
  });
  std::vector<PayloadEntry> entries;
  entries.reserve(files->size() + 2);
  for (const std::string& path : *files) entries.push_back({path, join_rel(context.root, path)});
  entries.insert(entries.end(), std::begin(programs), std::end(programs));

  auto size = write_setup_payload(stub, entries, out);
  if (!size) return std::unexpected(std::move(size.error()));
  // The count includes the two programs, so 500 listed files are reported as 502.
  print("    " + std::to_string(entries.size()) + " files -> " + path_text(out) + " (" + format_size(*size) + ")\n");
  print("    Players need only this file and their disc image.\n");
  return {};
}

}  // namespace installer
