/*
 * Loops over reads that may return fewer bytes than asked, shrinking the buffer's view by what
 * arrived. Zero bytes means the end; an empty buffer succeeds without reading.
 */
#include "iso/image_reads.h"

namespace installer {

SysResult<> read_exact(platform::InputFile& file, std::span<char> buffer) {
  while (!buffer.empty()) {
    const auto n = file.read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return std::unexpected(SysError{"unexpected end of file"});
    buffer = buffer.subspan(*n);
  }
  return {};
}

SysResult<> read_exact_at(platform::InputFile& file, uint64_t offset, std::span<char> buffer) {
  if (auto moved = file.seek(offset); !moved) return moved;
  return read_exact(file, buffer);
}

}  // namespace installer
