#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Disc images laid out byte by byte by a test, the way other writers may
// lay them out: folder tables at any sector and of any recorded size,
// entries at any offset of a table and in any tree shape, file data
// anywhere (shared, overlapping, above 4 GiB), the image of any size.
// Nothing of our own writer's layout is assumed.
namespace installer::test {

// One folder-table entry exactly as it is stored.
struct HandEntry {
  uint32_t at = 0;     // byte offset in its table
  uint16_t left = 0;   // child offsets as stored, in units of 4 bytes
  uint16_t right = 0;
  uint32_t sector = 0;  // of the file's data or the folder's table
  uint32_t size = 0;
  uint8_t attributes = 0x80;
  std::string name;
};

// A folder table: `bytes` bytes written at the sector, the entries at
// their offsets and every other byte `fill`.
struct HandTable {
  uint32_t sector = 0;
  uint32_t bytes = 2048;
  std::vector<HandEntry> entries = {};
  char fill = '\xFF';
};

// The attributes of a plain folder.
inline constexpr uint8_t kFolderAttributes = 0x10;

// A file's entry, and a folder's: its table at the sector and of the size
// given, or those of the table.
HandEntry file_entry(std::string name, uint32_t sector, uint32_t size, uint8_t attributes = 0x80);
HandEntry folder_entry(std::string name, uint32_t sector, uint32_t size, uint8_t attributes = kFolderAttributes);
HandEntry folder_entry(std::string name, const HandTable& table, uint8_t attributes = kFolderAttributes);

// Bytes at a sector of the partition.
struct HandData {
  uint64_t sector = 0;
  std::string bytes;
};

struct HandImage {
  uint64_t partition = 0;
  uint32_t root_sector = 0;  // as the volume descriptor states them
  uint32_t root_size = 0;
  std::vector<HandTable> tables = {};
  std::vector<HandData> data = {};
  uint64_t size = 0;  // of the image file; 0: where the last bytes written end
};

// The byte offset in the image of a sector of the partition.
inline uint64_t hand_offset(const HandImage& image, uint64_t sector) { return image.partition + sector * 2048; }

// A table of the entries in their order, each linked as the right child
// of the one before: entries 4-byte aligned, none crossing a sector's
// end (the rest of that sector 0xFF), the table a whole number of
// sectors. The entries' own offsets and children are replaced.
HandTable chain_table(uint32_t sector, std::vector<HandEntry> entries);

// A game disc as another writer may lay it out: the partition at
// 0xFDA0000, the folder tables after the file data as chains of right
// children in reverse name order, attributes other than folder and
// normal, "$SYSTEMUPDATE" in capitals, an empty file at a far sector, two
// files sharing their data and one of more than one 4 MiB piece. `tree`
// is what its extraction holds: each file's bytes, kFolderMark for a
// folder.
struct ForeignDisc {
  HandImage image;
  std::map<std::string, std::string> tree;
  uint64_t file_bytes = 0;  // of the files extracted
};
ForeignDisc foreign_game_disc();

// Writes the image; what is not written stays a hole (the file is sparse).
void write_hand_image(const std::filesystem::path& path, const HandImage& image);

// How a folder shows in a tree of what an extraction holds.
inline const std::string kFolderMark = "<folder>";

// What lies below `folder`, by path relative to it with "/": each file's
// bytes, kFolderMark for a folder. Read through the installer's own folder
// reads, which take the paths longer than Windows's old limit that long
// names make.
std::map<std::string, std::string> extracted_tree(const std::filesystem::path& folder);

}  // namespace installer::test
