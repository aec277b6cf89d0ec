/*
 * Gathers what a new patch set is made from and hands it to make_patch_set: the located game with
 * its title checked, a Python environment and the executable's SHA-256. Each step returns its
 * error at once, so the generation starts only when all of them have succeeded.
 */
#include "hash/hash.h"
#include "main/maintainer_commands.h"
#include "pipeline/game_checks.h"
#include "pipeline/locate_game.h"
#include "pipeline/make_patches.h"
#include "toolchain/python_env.h"
#include "util/console.h"

namespace installer {

Result<> make_patches_command(const InstallerContext& context) {
  print("make-patches: rebuild installer/patches from the development tree at " + path_text(context.root) + "\n");
  print_heading("Game files");
  auto game = locate_game(context);
  if (!game) return std::unexpected(std::move(game.error()));
  // Checked before Python is set up, so the wrong game is refused without that work.
  if (auto checked = check_title_id(context, *game); !checked) return checked;
  auto python = setup_python(context);
  if (!python) return std::unexpected(std::move(python.error()));
  // Any executable will do here: the patch set records which one it was
  // made from.
  const auto xex_sha256 = sha256_file(game->xex);
  if (!xex_sha256) return std::unexpected(xex_sha256.error().text);
  print("    default.xex sha256 " + *xex_sha256 + "\n");
  return make_patch_set(context, *game, *python, *xex_sha256);
}

}  // namespace installer
