#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/error_context.h"

// SHA-256 and SHA-1 (FIPS 180-4). Hashes as text are lower-case hex.
namespace installer {

std::string sha256_hex(std::string_view bytes);

// The SHA-256 of the file's contents, streamed through one 1 MiB buffer;
// the system's error when it cannot be opened or read.
SysResult<std::string> sha256_file(const std::filesystem::path& path);

std::array<uint8_t, 20> sha1_digest(std::string_view bytes);

// A SHA-1 over pieces given one after the other, without copying them
// into one message.
class Sha1 {
 public:
  void update(std::string_view bytes);
  std::array<uint8_t, 20> digest();

 private:
  void block(const unsigned char* p);

  uint32_t state_[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  unsigned char pending_[64] = {};
  size_t pending_size_ = 0;
  uint64_t total_ = 0;
};

std::string to_hex(std::string_view bytes);

template <size_t N>
std::string to_hex(const std::array<uint8_t, N>& bytes) {
  return to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}

}  // namespace installer
