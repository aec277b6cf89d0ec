// Draws the brand icon and writes the files the launcher is built from:
// icon-<size>.rgba for each stored size (the window's icons) and
// tovin2-launch.ico (the program file's icon, ten PNG images).
//
//   make_brand_icons DIR          writes the files into DIR
//   make_brand_icons --check DIR  exits 1 when the files in DIR differ
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/brand_icon.h"

namespace {

using Image = std::vector<uint8_t>;

// Must contain 256: brand_files keeps that drawing as the source for the scaled sizes of the icon
// file.
constexpr unsigned kStoredSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
constexpr unsigned kFileIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
constexpr int kSamples = 8;  // per pixel and axis

struct Colour {
  uint8_t r, g, b;
};
constexpr Colour kNight = {0x10, 0x15, 0x28};
constexpr Colour kBronze = {0x8A, 0x6A, 0x2A};
constexpr Colour kGold = {0xD9, 0xB8, 0x6C};

// Measures how far the point lies beyond an inner square of half width half - radius and compares
// that with the radius, which rounds the corners. With inset 0.02 and radius 0.2 the inner half
// width is 0.28: (0.97, 0.5) gives 0.19 and 0 and is inside, while (0.97, 0.97) gives 0.19 twice,
// 0.0722 against 0.04, and is outside.
bool in_rounded_square(double x, double y, double inset, double radius) {
  const double half = 0.5 - inset;
  const double qx = std::max(std::fabs(x - 0.5) - (half - radius), 0.0);
  const double qy = std::max(std::fabs(y - 0.5) - (half - radius), 0.0);
  return std::fabs(x - 0.5) <= half && std::fabs(y - 0.5) <= half && qx * qx + qy * qy <= radius * radius;
}

bool in_box(double x, double y, double left, double top, double right, double bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

// The Roman numeral II: two stems joined by a bar above and below.
bool in_numeral(double x, double y) {
  // The bars come first, then the stems; the stems mirror each other about x = 0.5, so a change to
  // one needs the matching change to the other.
  return in_box(x, y, 0.30, 0.27, 0.70, 0.33) || in_box(x, y, 0.30, 0.67, 0.70, 0.73) ||
         in_box(x, y, 0.365, 0.27, 0.455, 0.73) || in_box(x, y, 0.545, 0.27, 0.635, 0.73);
}

// The sum of the two axis distances is what makes the shape a square standing on its corner, with
// d from centre to tip.
bool in_diamond(double x, double y, double cx, double cy, double d) { return std::fabs(x - cx) + std::fabs(y - cy) <= d; }

// The colour at a point of the unit square; nothing outside the picture.
std::optional<Colour> picture(double x, double y, unsigned size) {
  constexpr double kInset = 0.02;
  constexpr double kRadius = 0.2;
  if (!in_rounded_square(x, y, kInset, kRadius)) return std::nullopt;
  if (in_numeral(x, y)) return kGold;
  if (in_diamond(x, y, 0.17, 0.5, 0.07) || in_diamond(x, y, 0.83, 0.5, 0.07)) return kGold;
  // The border is at least one pixel wide: 1/16 = 0.0625 at size 16, and 0.05 from size 20 up. The
  // radius shrinks by the same amount as the inset grows, so the border keeps its width around the
  // corners.
  const double ring = std::max(0.05, 1.0 / size);
  if (!in_rounded_square(x, y, kInset + ring, kRadius - ring)) return kBronze;
  return kNight;
}

// Averages an 8 by 8 grid of samples per pixel. Colour is averaged over the covered samples alone
// and coverage goes into alpha, so edge pixels keep their full colour instead of darkening; pixels
// without coverage stay all zero.
Image render(unsigned size) {
  Image image(size * size * 4, 0);
  for (unsigned py = 0; py < size; ++py) {
    for (unsigned px = 0; px < size; ++px) {
      unsigned sums[3] = {0, 0, 0};
      unsigned covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) / size;
          const double y = (py + (sy + 0.5) / kSamples) / size;
          const auto colour = picture(x, y, size);
          if (!colour) continue;
          sums[0] += colour->r;
          sums[1] += colour->g;
          sums[2] += colour->b;
          ++covered;
        }
      }
      if (covered == 0) continue;
      uint8_t* out = &image[(py * size + px) * 4];
      for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((sums[k] + covered / 2) / covered);
      // Adding half the divisor rounds to nearest: 32 of 64 samples give (8160 + 32) / 64 = 128.
      out[3] = static_cast<uint8_t>((covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
    }
  }
  return image;
}

// ---- PNG and ICO ----------------------------------------------------------

uint32_t crc32(const std::string& bytes) {
  // Built on the first call and reused; entry n is the remainder for byte n, lowest bit first, as
  // PNG's checksum requires.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (const char byte : bytes) c = table[(c ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put_be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void put_le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The length counts the data alone, while the checksum also covers the four type letters.
void put_chunk(std::string& png, const char* type, const std::string& data) {
  put_be32(png, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  put_be32(png, crc32(body));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string zlib_stored(const std::string& data) {
  std::string out = "\x78\x01";
  size_t pos = 0;
  // Runs at least once, so empty data still gets the final block a stream must have.
  do {
    // A block's length field has 16 bits. The 256 pixel icon has 256 * 1025 = 262400 bytes of
    // rows, which makes four full blocks and one of 260 bytes.
    const size_t n = std::min<size_t>(data.size() - pos, 65535);
    out += static_cast<char>(pos + n == data.size() ? 1 : 0);
    put_le(out, static_cast<uint32_t>(n), 2);
    // The format wants the length repeated with its bits inverted.
    put_le(out, static_cast<uint32_t>(~n & 0xFFFF), 2);
    out.append(data, pos, n);
    pos += n;
  } while (pos < data.size());
  // Adler-32 of the uncompressed data, stored high byte first, unlike the block lengths.
  uint32_t a = 1, b = 0;
  for (const char byte : data) {
    a = (a + static_cast<uint8_t>(byte)) % 65521;
    b = (b + a) % 65521;
  }
  put_be32(out, (b << 16) | a);
  return out;
}

std::string png(const Image& image, unsigned size) {
  std::string rows;
  for (unsigned y = 0; y < size; ++y) {
    rows += '\0';  // no filter
    rows.append(reinterpret_cast<const char*>(&image[y * size * 4]), size * 4);
  }
  std::string header;
  put_be32(header, size);
  put_be32(header, size);
  // The explicit length keeps the zero bytes, which would otherwise end the string.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", zlib_stored(rows));
  put_chunk(out, "IEND", "");
  return out;
}

std::string ico(const std::vector<std::pair<unsigned, std::string>>& images) {
  std::string out;
  put_le(out, 0, 2);
  put_le(out, 1, 2);
  put_le(out, static_cast<uint32_t>(images.size()), 2);
  // Image data starts after the 6 byte header and one 16 byte entry per image: at 166 for ten
  // images.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const auto& [size, data] : images) {
    // The size field is one byte, and 0 stands for 256.
    out += static_cast<char>(size >= 256 ? 0 : size);
    out += static_cast<char>(size >= 256 ? 0 : size);
    out += '\0';  // no palette
    out += '\0';
    put_le(out, 1, 2);   // planes
    put_le(out, 32, 2);  // bits per pixel
    put_le(out, static_cast<uint32_t>(data.size()), 4);
    put_le(out, offset, 4);
    offset += static_cast<uint32_t>(data.size());
  }
  // Must keep the order of the entries, whose offsets were summed that way.
  for (const auto& image : images) out += image.second;
  return out;
}

// ---- files ------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> brand_files() {
  std::vector<std::pair<std::string, std::string>> files;
  Image largest;
  for (const unsigned size : kStoredSizes) {
    const Image image = render(size);
    files.emplace_back("icon-" + std::to_string(size) + ".rgba", std::string(image.begin(), image.end()));
    if (size == 256) largest = image;
  }
  std::vector<std::pair<unsigned, std::string>> images;
  for (const unsigned size : kFileIconSizes) {
    // Sizes up to 64 are drawn directly, so the border's one pixel minimum applies to them; 96 and
    // 128 are scaled down from the 256 drawing.
    const Image image = size == 256 ? largest : size > 64 ? launcher::resample_icon(largest, 256, size) : render(size);
    images.emplace_back(size, png(image, size));
  }
  files.emplace_back("tovin2-launch.ico", ico(images));
  return files;
}

// A file that can't be opened reads as empty, so the check reports a missing file as different.
std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: make_brand_icons [--check] DIR\n");
    return 2;
  }
  const std::string dir = argv[argc - 1];
  int status = 0;
  for (const auto& [name, bytes] : brand_files()) {
    const std::string path = dir + "/" + name;
    if (check) {
      // Goes on after a difference, so one run names all the files that differ.
      if (read_whole(path) != bytes) {
        std::fprintf(stderr, "%s differs from what make_brand_icons draws\n", path.c_str());
        status = 1;
      }
    } else {
      std::ofstream(path, std::ios::binary) << bytes;
    }
  }
  return status;
}
