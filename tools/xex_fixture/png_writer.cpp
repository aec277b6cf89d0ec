/*
 * Builds a PNG in memory without a compression library. SolidPng makes the raw scanlines,
 * StoredZlib wraps them in a zlib stream of uncompressed blocks, and PutChunk frames each part
 * with its length and CRC.
 */
#include "png_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "zav/byte_order.h"

namespace zav::fixture {
namespace {

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  // The table is built once, on the first call, for the bit-reflected CRC-32 that PNG uses.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Inverting on entry and on exit lets a caller continue a checksum by passing the previous
  // result as `crc`.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  out.resize(out.size() + 4);
  StoreBigEndian(out.data() + out.size() - 4, value);
}

void PutChunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& body) {
  PutU32(out, static_cast<uint32_t>(body.size()));
  // Taken after the length field, because a PNG chunk's CRC covers the type and the body but not
  // the length.
  const size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), body.begin(), body.end());
  PutU32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored deflate blocks.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
  // Read as one big-endian number, the two zlib header bytes must be a multiple of 31: 0x7801 is
  // 31 * 991.
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  // The body runs at least once, so empty input still gets the final block that deflate requires.
  do {
    // A stored block has a 16-bit length, so 70000 bytes become blocks of 65535 and 4465.
    const size_t length = std::min<size_t>(raw.size() - at, 0xFFFF);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    // The length is repeated as its ones' complement, low byte first like the length itself;
    // decoders reject a block where the two disagree.
    out.push_back(static_cast<uint8_t>(~length));
    out.push_back(static_cast<uint8_t>(~length >> 8));
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + length);
    at += length;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes, which zlib stores big-endian, unlike the block lengths.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutU32(out, (b << 16) | a);
  return out;
}

}  // namespace

std::vector<uint8_t> SolidPng(uint32_t rgb, uint32_t width, uint32_t height) {
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);  // filter: none
    for (uint32_t x = 0; x < width; ++x) {
      rows.push_back(static_cast<uint8_t>(rgb >> 16));
      rows.push_back(static_cast<uint8_t>(rgb >> 8));
      rows.push_back(static_cast<uint8_t>(rgb));
    }
  }
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutU32(header, width);
  PutU32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter set, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", StoredZlib(rows));
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace zav::fixture
