#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "zav/error.h"

// Test support: XEX2 files built at test time from fixture descriptions
// (format: tools/xex_fixture/FORMAT.md).
namespace zav::test {

// The path of the XEX2 file a description asks for. A file is built once
// per distinct description (and base folder) and kept in a cache folder of
// the build tree, so tests in parallel processes share it. `base_folder` resolves asm_file paths; by default tests/data.
Expected<std::filesystem::path> BuildXexFixture(std::string_view description,
                                                const std::filesystem::path& base_folder = {});

// The bytes of that file.
Expected<std::vector<uint8_t>> BuildXexFixtureBytes(std::string_view description,
                                                    const std::filesystem::path& base_folder = {});

}  // namespace zav::test
