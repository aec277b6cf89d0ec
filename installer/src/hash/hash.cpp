/*
 * Computes SHA-256 and SHA-1 digests of memory and files. Both hashes work alike: update() feeds
 * whole 64-byte blocks straight to the block function and keeps the rest for the next call, and
 * the closing call pads that rest and writes the state out big-endian. Closing mixes the padding
 * into the state, so hex() or digest() is called once, after the last update(). SHA-256 blocks go
 * to sha256_blocks, which picks the implementation, while the SHA-1 rounds are here.
 */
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

// n must be 1 to 31; with 0 the right shift would be by 32, which is undefined.
constexpr uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t load_be32(const unsigned char* p) {
  // The bytes are widened before shifting, since a byte of 0x80 or more shifted by 24 as an int
  // would run into the sign bit.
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
  // Any split of the message into pieces gives the same hash. With 10 bytes waiting and 200
  // arriving, 54 complete the waiting block, 128 go through as two blocks and 18 wait. Between
  // calls pending_size_ stays below 64.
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
    // The padding ends with the message length in bits, not bytes.
    const uint64_t bits = total_ * 8;
    unsigned char tail[128] = {};
    std::memcpy(tail, pending_, pending_size_);
    tail[pending_size_] = 0x80;
    // The 0x80 byte and the 8 length bytes must fit behind the waiting bytes: 55 of them fill one
    // block exactly, 56 need a second.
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
  // Left uninitialised, which is fine because just the first *n bytes of each read are hashed.
  const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  Sha256 hash;
  while (true) {
    // A read may return fewer bytes than asked for; only 0 marks the end of the file. A failed
    // read drops the hash begun so far.
    auto n = file->read(std::span<char>(buffer.get(), kBufferSize));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return hash.hex();
    hash.update(reinterpret_cast<const unsigned char*>(buffer.get()), *n);
  }
}

void Sha1::update(std::string_view bytes) {
  const unsigned char* data = bytes_of(bytes);
  size_t size = bytes.size();
  // An empty view may have a null pointer, which must not reach memcpy.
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
  // The tail is one or two blocks, and the length sits at the end of the last one.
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
  // After this step e holds the newest word and plays the part of a in the next, which therefore
  // updates d. After five steps each name is back in its own role, so calls can simply follow each
  // other.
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
  // Each further word mixes four earlier ones, the furthest 16 back, so the first 16 must be
  // loaded before.
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  const auto choose = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  const auto parity = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  const auto majority = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  // w + i hands over the five words of these steps, so i advances by 5 and each group of 20 takes
  // four calls.
  for (int i = 0; i < 20; i += 5) sha1_steps(a, b, c, d, e, w + i, 0x5A827999, choose);
  for (int i = 20; i < 40; i += 5) sha1_steps(a, b, c, d, e, w + i, 0x6ED9EBA1, parity);
  for (int i = 40; i < 60; i += 5) sha1_steps(a, b, c, d, e, w + i, 0x8F1BBCDC, majority);
  for (int i = 60; i < 80; i += 5) sha1_steps(a, b, c, d, e, w + i, 0xCA62C1D6, parity);
  // The block's result is added to the state it started from, so the next block builds on this one
  // and blocks must come in message order.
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
    // char may be signed; without the cast a byte such as 0xAF would give a negative index. As
    // unsigned it splits into 10 and 15, "af".
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

}  // namespace installer
