#include "iso/hand_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace installer::test {

namespace {

void put_little(std::string& out, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string table_bytes(const HandTable& table) {
  std::string out(table.bytes, table.fill);
  for (const HandEntry& entry : table.entries) {
    const size_t end = entry.at + 14 + entry.name.size();
    EXPECT_LE(end, out.size()) << "entry " << entry.name << " passes its table's end";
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

HandTable chain_table(uint32_t sector, std::vector<HandEntry> entries) {
  HandTable table;
  table.sector = sector;
  uint32_t pos = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t bytes = static_cast<uint32_t>(14 + entries[i].name.size());
    if (pos % 2048 + bytes > 2048) pos += 2048 - pos % 2048;
    entries[i].at = pos;
    entries[i].left = 0;
    entries[i].right = 0;
    if (i > 0) entries[i - 1].right = static_cast<uint16_t>(pos / 4);
    pos = (pos + bytes + 3) / 4 * 4;
  }
  table.bytes = (pos + 2047) / 2048 * 2048;
  table.entries = std::move(entries);
  return table;
}

void write_hand_image(const std::filesystem::path& path, const HandImage& image) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  uint64_t end = 0;
  const auto write_at = [&](uint64_t offset, const std::string& bytes) {
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    end = std::max(end, offset + bytes.size());
  };
  std::string descriptor(2048, '\0');
  descriptor.replace(0, 20, "MICROSOFT*XBOX*MEDIA");
  put_little(descriptor, 20, image.root_sector, 4);
  put_little(descriptor, 24, image.root_size, 4);
  descriptor.replace(0x7EC, 20, "MICROSOFT*XBOX*MEDIA");
  write_at(hand_offset(image, 32), descriptor);
  for (const HandTable& table : image.tables) write_at(hand_offset(image, table.sector), table_bytes(table));
  for (const HandData& data : image.data) write_at(hand_offset(image, data.sector), data.bytes);
  file.close();
  ASSERT_TRUE(file.good()) << "writing " << path;
  std::filesystem::resize_file(path, image.size == 0 ? end : image.size);
}

}  // namespace installer::test
