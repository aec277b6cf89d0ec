#pragma once

#include <cstdint>
#include <span>

#include "zav/byte_order.h"

namespace zav::runtime {

// Bounds-checked reads from a byte span. Offsets and lengths are 64-bit so
// sums of 32-bit file fields cannot wrap. A read outside the span yields 0
// and marks the reader failed; check ok() after a group of reads.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint64_t size() const { return bytes_.size(); }
  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  bool ok() const { return ok_; }

  uint8_t U8(uint64_t offset) { return Has(offset, 1) ? bytes_[offset] : fail<uint8_t>(); }
  uint16_t U16BE(uint64_t offset) { return Big<uint16_t>(offset); }
  uint32_t U32BE(uint64_t offset) { return Big<uint32_t>(offset); }
  uint64_t U64BE(uint64_t offset) { return Big<uint64_t>(offset); }
  uint16_t U16LE(uint64_t offset) { return Little<uint16_t>(offset); }
  uint32_t U32LE(uint64_t offset) { return Little<uint32_t>(offset); }

  // The sub-span, or an empty one (and a failed reader) when out of range.
  std::span<const uint8_t> Bytes(uint64_t offset, uint64_t length) {
    if (!Has(offset, length)) return fail<std::span<const uint8_t>>();
    return bytes_.subspan(offset, length);
  }

 private:
  template <typename T>
  T fail() {
    ok_ = false;
    return T{};
  }
  template <typename T>
  T Big(uint64_t offset) {
    return Has(offset, sizeof(T)) ? LoadBigEndian<T>(bytes_.data() + offset) : fail<T>();
  }
  template <typename T>
  T Little(uint64_t offset) {
    return Has(offset, sizeof(T)) ? std::byteswap(Big<T>(offset)) : fail<T>();
  }

  std::span<const uint8_t> bytes_;
  bool ok_ = true;
};

}  // namespace zav::runtime
