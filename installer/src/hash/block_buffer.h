#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// What SHA-1 and SHA-256 share around their block functions: the message
// goes to the block function in whole 64-byte blocks, straight from the
// input where it can, a partial block waiting here; the end is padded
// with 0x80, zeros and the message's length in bits, big-endian.
namespace installer {

class BlockBuffer {
 public:
  // `blocks(data, count)` runs the block function over `count` whole
  // blocks at `data`.
  template <typename Blocks>
  void update(const unsigned char* data, size_t size, Blocks blocks) {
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
      blocks(pending_, 1);
      pending_size_ = 0;
    }
    blocks(data, size / 64);
    data += size / 64 * 64;
    size %= 64;
    std::memcpy(pending_, data, size);
    pending_size_ = size;
  }

  // The padded last one or two blocks.
  template <typename Blocks>
  void finish(Blocks blocks) {
    const uint64_t bits = total_ * 8;
    unsigned char tail[128] = {};
    std::memcpy(tail, pending_, pending_size_);
    tail[pending_size_] = 0x80;
    const size_t length = pending_size_ < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i) tail[length - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    blocks(tail, length / 64);
  }

 private:
  unsigned char pending_[64] = {};
  size_t pending_size_ = 0;
  uint64_t total_ = 0;
};

}  // namespace installer
