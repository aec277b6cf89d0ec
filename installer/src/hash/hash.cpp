#include "hash/hash.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "hash/sha256_blocks.h"
#include "platform/platform.h"

namespace installer {

namespace {

constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t load_be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void store_be32(uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// The running state of a SHA-256: whole blocks go straight from the input,
// a partial block waits in `pending`.
class Sha256 {
 public:
  void update(const unsigned char* data, size_t size) {
    // An empty view may carry no pointer at all, which memcpy must not see.
    if (size == 0) return;
    total_ += size;
    if (pending_size_ > 0) {
      const size_t take = std::min(size, sizeof pending_ - pending_size_);
      std::memcpy(pending_ + pending_size_, data, take);
      pending_size_ += take;
      data += take;
      size -= take;
      if (pending_size_ < sizeof pending_) return;
      sha256_blocks(state_, pending_, 1);
      pending_size_ = 0;
    }
    sha256_blocks(state_, data, size / 64);
    data += size / 64 * 64;
    size %= 64;
    std::memcpy(pending_, data, size);
    pending_size_ = size;
  }

  std::string hex() {
    const uint64_t bits = total_ * 8;
    unsigned char tail[128] = {};
    std::memcpy(tail, pending_, pending_size_);
    tail[pending_size_] = 0x80;
    const size_t length = pending_size_ < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i) tail[length - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    sha256_blocks(state_, tail, length / 64);
    unsigned char digest[32];
    for (int i = 0; i < 8; ++i) store_be32(state_[i], digest + 4 * i);
    return to_hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
  }

 private:
  uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char pending_[64] = {};
  size_t pending_size_ = 0;
  uint64_t total_ = 0;
};

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes_of(bytes), bytes.size());
  return hash.hex();
}

SysResult<std::string> sha256_file(const std::filesystem::path& path) {
  auto file = platform::open_input(path);
  if (!file) return std::unexpected(file.error());
  // Not zero-filled: checking a tree hashes thousands of small files.
  constexpr size_t kBufferSize = 1 << 20;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  Sha256 hash;
  while (true) {
    auto n = file->read(std::span<char>(buffer.get(), kBufferSize));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return hash.hex();
    hash.update(reinterpret_cast<const unsigned char*>(buffer.get()), *n);
  }
}

std::array<uint8_t, 20> sha1_digest(std::string_view bytes) {
  std::vector<unsigned char> message(bytes_of(bytes), bytes_of(bytes) + bytes.size());
  const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  for (int i = 7; i >= 0; --i) message.push_back(static_cast<unsigned char>(bits >> (8 * i)));

  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  for (size_t offset = 0; offset < message.size(); offset += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(message.data() + offset + 4 * i);
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f = 0, k = 0;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const uint32_t t = rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::array<uint8_t, 20> digest{};
  for (int i = 0; i < 5; ++i) store_be32(h[i], digest.data() + 4 * i);
  return digest;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

}  // namespace installer
