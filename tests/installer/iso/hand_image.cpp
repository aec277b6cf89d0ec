/*
 * Builds disc images from hand-written descriptions and reads extracted folders back so that the
 * two can be compared. Tables are made first, since a folder entry copies its table's sector and
 * size when it is created. The tables and data then go into a HandImage, whose sectors all count
 * from the partition's start. Writing it turns each table into bytes and places it beside the
 * descriptor and the file data.
 */
#include "iso/hand_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "description.h"
#include "platform/platform.h"
#include "util/files.h"

namespace installer::test {

namespace {

// Stores the lowest byte first, so 0x1234 in two bytes becomes 34 12. It overwrites in place and
// never grows the string: the caller must ensure that at + bytes fits.
void put_little(std::string& out, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string table_bytes(const HandTable& table) {
  std::string out(table.bytes, table.fill);
  for (const HandEntry& entry : table.entries) {
    // The fixed part takes 14 bytes: two 2-byte children, 4-byte sector and size, then one byte
    // each for attributes and name length.
    const size_t end = entry.at + 14 + entry.name.size();
    EXPECT_LE(end, out.size()) << "entry " << entry.name << " passes its table's end";
    // EXPECT_LE records the failure but does not return, so the entry must be skipped here to keep
    // the writes inside the table.
    if (end > out.size()) continue;
    put_little(out, entry.at, entry.left, 2);
    put_little(out, entry.at + 2, entry.right, 2);
    put_little(out, entry.at + 4, entry.sector, 4);
    put_little(out, entry.at + 8, entry.size, 4);
    out[entry.at + 12] = static_cast<char>(entry.attributes);
    out[entry.at + 13] = static_cast<char>(entry.name.size());
    out.replace(entry.at + 14, entry.name.size(), entry.name);
  }
  return out;
}

}  // namespace

HandEntry file_entry(std::string name, uint32_t sector, uint32_t size, uint8_t attributes) {
  return {.sector = sector, .size = size, .attributes = attributes, .name = std::move(name)};
}

HandEntry folder_entry(std::string name, uint32_t sector, uint32_t size, uint8_t attributes) {
  return {.sector = sector, .size = size, .attributes = attributes, .name = std::move(name)};
}

HandEntry folder_entry(std::string name, const HandTable& table, uint8_t attributes) {
  return folder_entry(std::move(name), table.sector, table.bytes, attributes);
}

HandTable chain_table(uint32_t sector, std::vector<HandEntry> entries) {
  HandTable table;
  table.sector = sector;
  uint32_t pos = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t bytes = static_cast<uint32_t>(14 + entries[i].name.size());
    // An entry that ends exactly at 2048 stays. At pos 2040, a 19-byte entry would cross, so it
    // moves to 2048.
    if (pos % 2048 + bytes > 2048) pos += 2048 - pos % 2048;
    entries[i].at = pos;
    entries[i].left = 0;
    entries[i].right = 0;
    // Dividing by 4 loses nothing because pos is kept a multiple of 4. Sixteen bits reach byte
    // 262140 at most.
    if (i > 0) entries[i - 1].right = static_cast<uint16_t>(pos / 4);
    pos = (pos + bytes + 3) / 4 * 4;
  }
  // Rounds up to whole sectors; an empty list gives a table of 0 bytes.
  table.bytes = (pos + 2047) / 2048 * 2048;
  table.entries = std::move(entries);
  return table;
}

ForeignDisc foreign_game_disc() {
  ForeignDisc disc;
  const std::string xex = xdvdfs_image::xex_header(0x425207D3, 0x5A3E91C2, 0x20045003, 1, 1);
  const std::string level = xdvdfs_image::pattern_bytes("data/level1.pak", 0, 300 << 10);
  const std::string intro = xdvdfs_image::pattern_bytes("media/intro.wmv", 0, 6 << 20);
  const std::string update = xdvdfs_image::pattern_bytes("$SYSTEMUPDATE/su.bin", 0, 4096);
  const auto file = [](std::string name, uint32_t sector, size_t size, uint8_t attributes) {
    return file_entry(std::move(name), sector, static_cast<uint32_t>(size), attributes);
  };
  // Both .pak entries point at sector 100, and the empty file needs no data at its sector.
  const HandTable data = chain_table(
      5000, {file("shared.pak", 100, level.size(), 0x21), file("level1.pak", 100, level.size(), 0x01),
             file("empty.bin", 0xFFFFFFFF, 0, 0x20)});
  const HandTable media = chain_table(5001, {file("intro.wmv", 300, intro.size(), 0x20)});
  const HandTable system_update = chain_table(5002, {file("su.bin", 4000, update.size(), 0x01)});
  const HandTable root = chain_table(
      5003, {folder_entry("media", media, 0x11), file("default.xex", 99, xex.size(), 0x21), folder_entry("data", data, 0x30),
             folder_entry("$SYSTEMUPDATE", system_update, 0x12)});
  disc.image = {.partition = 0xFDA0000, .root_sector = root.sector, .root_size = root.bytes,
                .tables = {root, data, media, system_update},
                .data = {{99, xex}, {100, level}, {300, intro}, {4000, update}}};
  // The system update folder is in the image but not in this tree or in file_bytes, as extraction
  // is expected to leave it out. The shared level data counts twice because it is extracted as two
  // files.
  disc.tree = {{"default.xex", xex},       {"data", kFolderMark},       {"data/shared.pak", level},
               {"data/level1.pak", level}, {"data/empty.bin", ""},     {"media", kFolderMark},
               {"media/intro.wmv", intro}};
  disc.file_bytes = xex.size() + 2 * level.size() + intro.size();
  return disc;
}

void write_hand_image(const std::filesystem::path& path, const HandImage& image) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  uint64_t end = 0;
  const auto write_at = [&](uint64_t offset, const std::string& bytes) {
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Writes need not come in sector order, so the furthest end is kept, not the latest.
    end = std::max(end, offset + bytes.size());
  };
  std::string descriptor(2048, '\0');
  descriptor.replace(0, 20, "MICROSOFT*XBOX*MEDIA");
  put_little(descriptor, 20, image.root_sector, 4);
  put_little(descriptor, 24, image.root_size, 4);
  // The second signature fills the sector's last 20 bytes: 0x7EC + 20 = 2048.
  descriptor.replace(0x7EC, 20, "MICROSOFT*XBOX*MEDIA");
  write_at(hand_offset(image, 32), descriptor);
  for (const HandTable& table : image.tables) write_at(hand_offset(image, table.sector), table_bytes(table));
  for (const HandData& data : image.data) write_at(hand_offset(image, data.sector), data.bytes);
  // Closing first flushes the stream, so the check also catches late write errors and the resize
  // sees the whole file.
  file.close();
  ASSERT_TRUE(file.good()) << "writing " << path;
  std::filesystem::resize_file(path, image.size == 0 ? end : image.size);
}

std::map<std::string, std::string> extracted_tree(const std::filesystem::path& folder) {
  std::map<std::string, std::string> tree;
  // A list of folders still to read replaces recursion. The empty path is the starting folder,
  // which gets no mark of its own.
  std::vector<std::string> folders = {""};
  while (!folders.empty()) {
    const std::string below = folders.back();
    folders.pop_back();
    auto reader = platform::open_directory(join_rel(folder, below));
    EXPECT_TRUE(reader) << below;
    if (!reader) return tree;
    while (true) {
      auto entry = reader->next();
      EXPECT_TRUE(entry) << below;
      // Stops at a failed read, already recorded above, as well as at the folder's end.
      if (!entry || !*entry) break;
      const std::string rel = (below.empty() ? "" : below + "/") + path_text((*entry)->name);
      if ((*entry)->kind == platform::EntryKind::directory) {
        tree[rel] = kFolderMark;
        folders.push_back(rel);
      } else {
        // An unreadable file gets a placeholder, so the comparison shows its path.
        tree[rel] = platform::read_file(join_rel(folder, rel)).value_or("<unreadable>");
      }
    }
  }
  return tree;
}

}  // namespace installer::test
