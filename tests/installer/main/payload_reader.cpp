/*
 * Parses a setup file from its end: the last 24 bytes give the payload length, the entry count and
 * the magic, and the length leads back to where the stub stops. From there it walks the entries
 * forward, checking what remains before each read. A fault returns at once, with the stub and
 * entries read so far.
 */
#include "main/payload_reader.h"

#include <cstdint>

namespace installer::test {

namespace {

uint64_t number(const std::string& bytes, size_t at, int size) {
  uint64_t value = 0;
  // Little-endian: the bytes 01 02 give 0x0201.
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

std::pair<ReadPayload, std::string> read_payload(const std::string& file) {
  ReadPayload out;
  if (file.size() < 24) return {out, "shorter than a trailer"};
  if (file.substr(file.size() - 8) != "QVPAYLD1") return {out, "no magic at the end"};
  const uint64_t length = number(file, file.size() - 24, 8);
  const uint64_t count = number(file, file.size() - 16, 8);
  if (length > file.size() - 24) return {out, "payload length past the start"};
  const size_t end = file.size() - 24;
  size_t at = end - length;
  out.stub = file.substr(0, at);
  for (uint64_t i = 0; i < count; ++i) {
    if (end - at < 4) return {out, "entry " + std::to_string(i) + ": no name length"};
    const uint64_t name_size = number(file, at, 4);
    at += 4;
    // The 8 covers the data size that follows the name; a 32-bit name size plus 8 cannot overflow
    // here.
    if (end - at < name_size + 8) return {out, "entry " + std::to_string(i) + ": name past the end"};
    std::string name = file.substr(at, name_size);
    at += name_size;
    const uint64_t data_size = number(file, at, 8);
    at += 8;
    if (end - at < data_size) return {out, "entry " + std::to_string(i) + ": data past the end"};
    out.entries.emplace_back(std::move(name), file.substr(at, data_size));
    at += data_size;
  }
  if (at != end) return {out, "the entries end " + std::to_string(end - at) + " bytes before the trailer"};
  return {out, ""};
}

}  // namespace installer::test
