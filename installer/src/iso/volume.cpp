// Finding the game partition of a disc image: a Redump image carries it
// at one of a few fixed offsets, an XISO is the partition alone.
#include <array>
#include <string_view>

#include "iso/disc_image.h"
#include "iso/image_reads.h"

namespace installer {

namespace {

// Tried in this order, the bare partition at offset 0 last; the first one with the magic decides.
constexpr uint64_t kPartitionOffsets[] = {0xFD90000, 0xFDA0000, 0x2080000, 0x18300000, 0};
constexpr uint64_t kDescriptorOffset = 0x10000;
constexpr size_t kDescriptorBytes = 28;
constexpr std::string_view kMagic = "MICROSOFT*XBOX*MEDIA";

// Goes from the highest byte down, so 21 01 00 00 (hex) gives 0x121. The cast to unsigned char
// keeps bytes from 0x80 up from being sign-extended into the higher bits.
uint32_t little32(const std::array<char, kDescriptorBytes>& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

Result<DiscImage> find_xdvdfs_volume(const std::filesystem::path& image_path) {
  auto file = opening_error.wrap(platform::open_input(image_path), image_path);
  if (!file) return std::unexpected(std::move(file.error()));
  const auto size = file->size();
  if (!size) return std::unexpected(size.error().text);

  for (const uint64_t partition : kPartitionOffsets) {
    // An image too short for this offset may still match a later one, so this is no error. At
    // offset 0 the least size is 65536 + 28 = 65564 bytes.
    if (*size < partition + kDescriptorOffset + kDescriptorBytes) continue;
    std::array<char, kDescriptorBytes> descriptor{};
    if (auto got = read_exact_at(*file, partition + kDescriptorOffset, descriptor); !got) {
      return std::unexpected(got.error().text);
    }
    if (std::string_view(descriptor.data(), kMagic.size()) != kMagic) continue;

    DiscImage image;
    // The file can be moved out inside the loop because every path from here on returns; a listing
    // that fails does not lead to the next offset.
    image.file = std::move(*file);
    image.size = *size;
    image.partition = partition;
    SectorSet read;
    // After the 20 bytes of the magic come the root folder table's sector and its size in bytes.
    if (auto listed = read_xdvdfs_dir(image, little32(descriptor, 20), little32(descriptor, 24), "", 0, read);
        !listed) {
      return std::unexpected(std::move(listed.error()));
    }
    if (image.files.empty()) return std::unexpected(path_text(image_path) + " contains no files");
    return image;
  }
  return std::unexpected(path_text(image_path) +
                         " is not an Xbox 360 / Xbox disc image (no XDVDFS volume found). Use a 1:1 (Redump) or "
                         "XISO image of the game disc.");
}

}  // namespace installer
