#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "zav/error.h"

namespace zav::fixture {

// The bytes of the XEX2 file that a fixture description (FORMAT.md) asks
// for. `base_folder` resolves the description's asm_file paths. Needs
// powerpc-linux-gnu-as and powerpc-linux-gnu-ld on PATH.
Expected<std::vector<uint8_t>> BuildXex(std::string_view description,
                                        const std::filesystem::path& base_folder);

}  // namespace zav::fixture
