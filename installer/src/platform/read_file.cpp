// Reading a whole file, the same on every system: built on open_input.
#include "platform/platform.h"

namespace installer::platform {

SysResult<std::string> read_file(const fs::path& path) {
  auto file = open_input(path);
  if (!file) return std::unexpected(file.error());
  std::string out;
  char buffer[65536];
  while (true) {
    auto n = file->read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(buffer, *n);
  }
}

}  // namespace installer::platform
