#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "util/error_context.h"

// An Xbox or Xbox 360 disc image read through its XDVDFS file system: the
// game partition found, every folder and file listed.
namespace installer {

// One file of an image.
struct DiscFile {
  std::string path;     // below the image root, "/"-separated
  uint64_t offset = 0;  // of its data in the image
  uint64_t size = 0;
  bool operator==(const DiscFile&) const = default;
};

// An opened image with its listing; it owns the open image file.
struct DiscImage {
  std::vector<DiscFile> files;        // in discovery order
  std::vector<std::string> folders;   // likewise
  platform::InputFile file;
  uint64_t size = 0;       // of the image in bytes
  uint64_t partition = 0;  // byte offset of the game partition
};

// The folder-table sectors already read while listing an image.
using SectorSet = std::unordered_set<uint32_t>;

inline constexpr uint64_t kSectorBytes = 2048;
inline constexpr uint32_t kDeepestFolder = 32;

// Opens the image, finds the game partition and lists the whole tree.
Result<DiscImage> find_xdvdfs_volume(const std::filesystem::path& image_path);

// Lists the folder table at the sector (of the given size) and, after it,
// every folder below it, a folder's own entries before those of its
// subfolders. Tables read before, empty ones and those deeper than 32
// levels are passed over.
Result<> read_xdvdfs_dir(DiscImage& image, uint32_t sector, uint32_t size, std::string_view prefix,
                         uint32_t depth, SectorSet& read);

// Removes the root folder $SystemUpdate (any case) and everything in it.
void drop_system_update(DiscImage& image);

// The first file whose path equals the name, without regard to ASCII case
// ("\" taken as "/", slashes at both ends ignored).
std::optional<DiscFile> find_disc_file(const DiscImage& image, std::string_view name);

// The first min(n, size) bytes of the file.
Result<std::string> read_disc_file_head(DiscImage& image, const DiscFile& file, uint64_t n);

}  // namespace installer
