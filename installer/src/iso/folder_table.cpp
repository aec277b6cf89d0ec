// Reading XDVDFS folder tables. A table is one run of bytes whose entries
// form a binary tree; entry offsets count in units of 4 bytes from the
// table's start, and the entry at offset 0 is the tree's root.
#include <algorithm>
#include <string>
#include <vector>

#include "iso/disc_image.h"
#include "iso/disc_names.h"
#include "iso/image_reads.h"

namespace installer {

namespace {

constexpr size_t kEntryHeader = 14;
constexpr uint16_t kUnusedSpace = 0xFFFF;
constexpr uint8_t kFolderAttribute = 0x10;
// The farthest byte an entry can reach: a child lies at most 0xFFFF units
// of 4 bytes into the table, and its entry holds at most a 255-byte name.
// A table recorded as larger is read only this far; the rest is out of
// every entry's reach.
constexpr uint32_t kReachableTableBytes = 0xFFFF * 4 + kEntryHeader + 255;

struct Subfolder {
  uint32_t sector;
  uint32_t size;
  std::string prefix;  // its path followed by "/"
};

uint16_t little16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

uint32_t little32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(little16(bytes, at)) | static_cast<uint32_t>(little16(bytes, at + 2)) << 16;
}

// Walks one table's tree (node, then right subtree, then left subtree),
// appending its files and folders to the image; the subfolders come back
// in the order they were met.
Result<std::vector<Subfolder>> walk_table(DiscImage& image, const std::string& table, std::string_view prefix) {
  const size_t z = table.size();
  std::vector<Subfolder> subfolders;
  std::vector<bool> seen(z / 4 + 1, false);
  std::vector<size_t> stack = {0};
  while (!stack.empty()) {
    const size_t o = stack.back();
    stack.pop_back();
    if (o + kEntryHeader > z || seen[o / 4]) continue;
    seen[o / 4] = true;
    const uint16_t left = little16(table, o);
    const uint16_t right = little16(table, o + 2);
    if (left == kUnusedSpace) continue;
    const size_t name_length = static_cast<unsigned char>(table[o + 13]);
    if (name_length == 0 || o + kEntryHeader + name_length > z) continue;
    const std::string_view name(table.data() + o + kEntryHeader, name_length);
    if (!readable_disc_name(name)) {
      return std::unexpected("the disc image has an unreadable file name in " + quoted_name(prefix));
    }
    const std::string path = std::string(prefix) + std::string(name);
    if (auto reason = unsafe_disc_name_reason(name)) {
      return std::unexpected("the disc image has a file name that cannot be written safely: " + quoted_name(path) +
                             " (" + *reason + ")");
    }
    const uint32_t sector = little32(table, o + 4);
    const uint32_t size = little32(table, o + 8);
    if (static_cast<uint8_t>(table[o + 12]) & kFolderAttribute) {
      image.folders.push_back(path);
      subfolders.push_back({sector, size, path + "/"});
    } else {
      // An empty file has no data that could lie past the end, wherever
      // its sector points: writers give empty files sector 0 or any other.
      const uint64_t offset = image.partition + kSectorBytes * sector;
      if (size > 0 && offset + size > image.size) {
        return std::unexpected("the disc image is truncated (" + path + " lies past its end)");
      }
      image.files.push_back({path, offset, size});
    }
    if (left != 0) stack.push_back(size_t{left} * 4);
    if (right != 0) stack.push_back(size_t{right} * 4);
  }
  return subfolders;
}

// One table: its entries are appended and its subfolders returned; a
// table that is empty, too deep or read before gives nothing.
Result<std::vector<Subfolder>> read_table(DiscImage& image, uint32_t sector, uint32_t size, std::string_view prefix,
                                          uint32_t depth, SectorSet& read) {
  if (size == 0 || depth > kDeepestFolder || !read.insert(sector).second) return std::vector<Subfolder>{};
  const uint64_t start = image.partition + kSectorBytes * sector;
  if (start + size > image.size) {
    return std::unexpected(std::string("the disc image is truncated (a folder table lies past its end)"));
  }
  std::string table(std::min(size, kReachableTableBytes), '\0');
  if (auto got = read_exact_at(image.file, start, table); !got) return std::unexpected(got.error().text);
  return walk_table(image, table, prefix);
}

}  // namespace

Result<> read_xdvdfs_dir(DiscImage& image, uint32_t sector, uint32_t size, std::string_view prefix,
                         uint32_t depth, SectorSet& read) {
  // The subfolders still to read, one list per level, so that a folder's
  // whole subtree is listed before its next sibling without recursion.
  struct Level {
    std::vector<Subfolder> folders;
    size_t next = 0;
    uint32_t depth = 0;
  };
  auto top = read_table(image, sector, size, prefix, depth, read);
  if (!top) return std::unexpected(std::move(top.error()));
  std::vector<Level> levels;
  levels.push_back({std::move(*top), 0, depth + 1});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.folders.size()) {
      levels.pop_back();
      continue;
    }
    const Subfolder folder = std::move(level.folders[level.next++]);
    const uint32_t folder_depth = level.depth;
    auto below = read_table(image, folder.sector, folder.size, folder.prefix, folder_depth, read);
    if (!below) return std::unexpected(std::move(below.error()));
    if (!below->empty()) levels.push_back({std::move(*below), 0, folder_depth + 1});
  }
  return {};
}

}  // namespace installer
