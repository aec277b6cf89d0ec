/*
 * Turns a disc image into a game folder on disk, extracting only when needed. The image's path and
 * size form a stamp that is compared with a marker file in the target folder; if they differ, or
 * the marker cannot be read, the files are extracted and the marker is rewritten. Both ways end in
 * the same search for the game in that folder.
 */
#include "iso/copy_game.h"

#include "iso/extract_iso_command.h"
#include "platform/platform.h"
#include "util/console.h"
#include "util/files.h"

namespace installer {

namespace {

constexpr std::string_view kMarker = ".copied-from-disc-image";

Result<uint64_t> image_size(const std::filesystem::path& image_path) {
  auto image = reading_error.wrap(platform::open_input(image_path), image_path);
  if (!image) return std::unexpected(std::move(image.error()));
  return reading_error.wrap(image->size(), image_path);
}

}  // namespace

Result<LocatedGame> copy_game_from_disc(const InstallerContext& context, const std::filesystem::path& image_path) {
  auto dir = join_checked(context.root, context.manifest.game.link_name.value_or("extracted"));
  if (!dir) return std::unexpected(std::move(dir.error()));
  const auto status = platform::link_status(*dir);
  if (status && status->kind == platform::EntryKind::link) {
    return std::unexpected(path_text(*dir) +
                           " is a link to another folder; remove it (or pass --game) before copying a disc image here");
  }
  const auto size = image_size(image_path);
  if (!size) return std::unexpected(size.error());
  const std::string stamp = path_text(image_path) + "|" + std::to_string(*size);

  const std::filesystem::path marker = join_rel(*dir, kMarker);
  const auto recorded = read_text_file(marker);
  if (recorded && *recorded == stamp) {
    print("    The game files were already copied from this disc image.\n");
  } else {
    print_heading("Copying the game from your disc image");
    if (auto extracted = extract_iso_command(image_path, *dir); !extracted) return std::unexpected(extracted.error());
    // Written last, so that a copy stopped halfway leaves no stamp of this image and the next run
    // extracts again, skipping files that already have their full size.
    if (auto written = write_file_atomic(marker, stamp); !written) return std::unexpected(written.error());
  }
  return find_game_folder(*dir);
}

}  // namespace installer
