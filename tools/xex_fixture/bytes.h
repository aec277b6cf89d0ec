/*
 * Helpers for composing binary headers. The buffer class appends big-endian fields, text and raw
 * bytes, and its calls chain; the free functions overwrite little-endian fields in a buffer that
 * is already large enough.
 */
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zav/byte_order.h"

namespace zav::fixture {

// A growing buffer of big-endian fields.
class Bytes {
 public:
  // The argument's type sets the field width: a uint16_t of 1 appends 00 01, a uint32_t appends
  // four bytes.
  template <std::unsigned_integral T>
  Bytes& Put(T value) {
    out_.resize(out_.size() + sizeof(T));
    StoreBigEndian(out_.data() + out_.size() - sizeof(T), value);
    return *this;
  }
  Bytes& Put(std::string_view text) {
    out_.insert(out_.end(), text.begin(), text.end());
    return *this;
  }
  Bytes& Put(const std::vector<uint8_t>& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // Pads with zeros up to a multiple: size 5 aligned to 4 becomes 8, while 8 stays 8. The
  // alignment must not be 0.
  Bytes& Align(size_t alignment) {
    out_.resize((out_.size() + alignment - 1) / alignment * alignment, 0);
    return *this;
  }
  size_t size() const { return out_.size(); }
  std::vector<uint8_t>& out() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// Little-endian stores into an existing buffer (the PE headers).
inline void PutLittle16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLittle32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  PutLittle16(out, at, static_cast<uint16_t>(value));
  PutLittle16(out, at + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace zav::fixture
