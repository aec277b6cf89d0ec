#pragma once

#include <filesystem>
#include <string>

#include "main/options.h"
#include "pipeline/game_folder.h"
#include "pipeline/patch_set.h"
#include "util/error_context.h"

// The checks of the player's game against what the port accepts. Both
// print what they found; --force turns a mismatch into a warning.
namespace installer {

// Prints the "Game:" line, then checks the dump's title ID against
// [game] title_ids (an empty list accepts every title).
Result<> check_title_id(const InstallerContext& context, const LocatedGame& game);

// Prints the SHA-256 of default.xex and checks it against [game]
// xex_sha256 and the patch set's own executable hash (when a patch set is
// given); nothing to compare with accepts every executable. The hash is
// the value.
Result<std::string> check_xex_version(const InstallerContext& context, const std::filesystem::path& xex,
                                      const PatchSet* patch_set);

}  // namespace installer
