/*
 * Works on the listing of an opened image: it trims entries, looks a file up by path and reads a
 * file's first bytes. Paths are compared in ASCII lower case.
 */
#include <algorithm>

#include "iso/disc_image.h"
#include "iso/image_reads.h"
#include "util/text.h"

namespace installer {

namespace {

constexpr std::string_view kSystemUpdate = "$systemupdate/";

}  // namespace

void drop_system_update(DiscImage& image) {
  std::erase_if(image.files, [](const DiscFile& file) { return ascii_lower(file.path).starts_with(kSystemUpdate); });
  // A folder's path has no slash at its end, so one is added: "$SystemUpdate" itself then matches,
  // while "$SystemUpdate2" does not.
  std::erase_if(image.folders,
                [](const std::string& folder) { return (ascii_lower(folder) + "/").starts_with(kSystemUpdate); });
}

std::optional<DiscFile> find_disc_file(const DiscImage& image, std::string_view name) {
  std::string wanted(name);
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  const size_t first = wanted.find_first_not_of('/');
  if (first == std::string::npos) {
    wanted.clear();
  } else {
    // For example "\Media\a.bin/" becomes "Media/a.bin"; slashes inside the name stay.
    wanted = wanted.substr(first, wanted.find_last_not_of('/') - first + 1);
  }
  wanted = ascii_lower(wanted);
  for (const DiscFile& file : image.files) {
    if (ascii_lower(file.path) == wanted) return file;
  }
  return std::nullopt;
}

Result<std::string> read_disc_file_head(DiscImage& image, const DiscFile& file, uint64_t n) {
  // Taking the minimum before the cast keeps a large n from allocating more than the file holds.
  std::string head(static_cast<size_t>(std::min(n, file.size)), '\0');
  if (auto got = read_exact_at(image.file, file.offset, head); !got) return std::unexpected(got.error().text);
  return head;
}

}  // namespace installer
