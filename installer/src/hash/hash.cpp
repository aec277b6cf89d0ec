#include "hash/hash.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace installer {

namespace {

constexpr uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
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

constexpr uint32_t kSha256Rounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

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
      block(pending_);
      pending_size_ = 0;
    }
    for (; size >= 64; data += 64, size -= 64) block(data);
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
    for (size_t offset = 0; offset < length; offset += 64) block(tail + offset);
    unsigned char digest[32];
    for (int i = 0; i < 8; ++i) store_be32(state_[i], digest + 4 * i);
    return to_hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
  }

 private:
  void block(const unsigned char* p) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(p + 4 * i);
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Rounds[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
  }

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

void Sha1::update(std::string_view bytes) {
  const unsigned char* data = bytes_of(bytes);
  size_t size = bytes.size();
  if (size == 0) return;
  total_ += size;
  if (pending_size_ > 0) {
    const size_t take = std::min(size, sizeof pending_ - pending_size_);
    std::memcpy(pending_ + pending_size_, data, take);
    pending_size_ += take;
    data += take;
    size -= take;
    if (pending_size_ < sizeof pending_) return;
    block(pending_);
    pending_size_ = 0;
  }
  for (; size >= 64; data += 64, size -= 64) block(data);
  std::memcpy(pending_, data, size);
  pending_size_ = size;
}

std::array<uint8_t, 20> Sha1::digest() {
  const uint64_t bits = total_ * 8;
  unsigned char tail[128] = {};
  std::memcpy(tail, pending_, pending_size_);
  tail[pending_size_] = 0x80;
  const size_t length = pending_size_ < 56 ? 64 : 128;
  for (int i = 0; i < 8; ++i) tail[length - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  for (size_t offset = 0; offset < length; offset += 64) block(tail + offset);
  std::array<uint8_t, 20> out{};
  for (int i = 0; i < 5; ++i) store_be32(state_[i], out.data() + 4 * i);
  return out;
}

// One SHA-1 step: the names of the five working words rotate instead of
// their values, five steps at a time, so that no step moves a word.
template <typename F>
inline void sha1_steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, const uint32_t* w,
                       uint32_t k, F f) {
  e += rotl(a, 5) + f(b, c, d) + k + w[0];
  b = rotl(b, 30);
  d += rotl(e, 5) + f(a, b, c) + k + w[1];
  a = rotl(a, 30);
  c += rotl(d, 5) + f(e, a, b) + k + w[2];
  e = rotl(e, 30);
  b += rotl(c, 5) + f(d, e, a) + k + w[3];
  d = rotl(d, 30);
  a += rotl(b, 5) + f(c, d, e) + k + w[4];
  c = rotl(c, 30);
}

void Sha1::block(const unsigned char* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(p + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  const auto choose = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  const auto parity = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  const auto majority = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  for (int i = 0; i < 20; i += 5) sha1_steps(a, b, c, d, e, w + i, 0x5A827999, choose);
  for (int i = 20; i < 40; i += 5) sha1_steps(a, b, c, d, e, w + i, 0x6ED9EBA1, parity);
  for (int i = 40; i < 60; i += 5) sha1_steps(a, b, c, d, e, w + i, 0x8F1BBCDC, majority);
  for (int i = 60; i < 80; i += 5) sha1_steps(a, b, c, d, e, w + i, 0xCA62C1D6, parity);
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

std::array<uint8_t, 20> sha1_digest(std::string_view bytes) {
  Sha1 hash;
  hash.update(bytes);
  return hash.digest();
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
