#pragma once

#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace installer {

// Fills the whole buffer from the file's current position; a file that
// ends first fails with "unexpected end of file".
SysResult<> read_exact(platform::InputFile& file, std::span<char> buffer);

// The same at a byte offset.
SysResult<> read_exact_at(platform::InputFile& file, uint64_t offset, std::span<char> buffer);

}  // namespace installer
