#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "main/options.h"
#include "pipeline/game_folder.h"
#include "toml/manifest.h"
#include "util/error_context.h"

// Making the patch set: the pipeline is run on a clean export of the
// checkout, and every generated file of that fresh tree is compared with
// the maintainer's hand-edited tree; each difference becomes a patch.
namespace installer {

// A file that blocks publishing the patch set, and why.
struct AttentionItem {
  std::string path;
  std::string message;
};

// Compares the generated files of the fresh tree with the checkout's and
// writes installer/patches/ and installer/generated.lock (also when it
// returns attention items: binary differences, and patches that carry
// most of a file). The new patches are written aside and swapped in at
// the end, so a failure leaves the old patch set as it was.
Result<std::vector<AttentionItem>> make_patches(const PortManifest& manifest, const std::filesystem::path& fresh,
                                                const std::filesystem::path& root,
                                                const std::filesystem::path& installer, std::string_view xex_sha256);

// The whole making, from root/.installer/fresh on: exports the checkout
// there (unless --keep-fresh finds one), links the game folder into it,
// runs the pipeline there and makes the patches. Attention items fail it
// unless --allow-leaks is given.
Result<> make_patch_set(const InstallerContext& context, const LocatedGame& game, const std::filesystem::path& python,
                        std::string_view xex_sha256);

}  // namespace installer
