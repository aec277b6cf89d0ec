/*
 * Runs one extraction from start to end: list the image, check its default.xex, drop the system
 * update, print a summary, then copy. Each step returns its error at once, and nothing is written
 * to the output folder until the checks have passed.
 */
#include "iso/extract_iso_command.h"

#include "iso/disc_image.h"
#include "iso/extract.h"
#include "pipeline/editions.h"
#include "pipeline/xex_header.h"
#include "util/console.h"
#include "util/format_size.h"

namespace installer {

namespace {

constexpr uint64_t kHeaderBytes = 65536;

}  // namespace

Result<> extract_iso_command(const std::filesystem::path& image_path, const std::filesystem::path& out) {
  auto image = find_xdvdfs_volume(image_path);
  if (!image) return std::unexpected(std::move(image.error()));
  // The whole path is compared, so a default.xex inside a subfolder does not count.
  const auto xex = find_disc_file(*image, "default.xex");
  if (!xex) return std::unexpected("this disc image has no default.xex; it is not an Xbox 360 game disc");
  const auto head = read_disc_file_head(*image, *xex, kHeaderBytes);
  if (!head) return std::unexpected(head.error());
  const auto info = parse_xex2_header(*head);
  if (!info) return std::unexpected("the disc's default.xex could not be read");
  // Must come before the totals and the copy, which both take whatever the listing still holds.
  drop_system_update(*image);

  uint64_t total = 0;
  for (const DiscFile& file : image->files) total += file.size;
  const std::string name(edition_name(info->title_id).value_or("?"));
  print("    " +
        fill("Disc: {} [{}], media {}, {} files, {}",
             {name, info->title_id, info->media_id, std::to_string(image->files.size()), format_size(total)}) +
        "\n");
  if (auto extracted = extract_disc_files(*image, out, print_extract_progress()); !extracted) return extracted;
  print("    Extracted to " + path_text(out) + "\n");
  return {};
}

}  // namespace installer
