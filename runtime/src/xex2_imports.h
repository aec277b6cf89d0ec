#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "zav/runtime/xex_module.h"

namespace zav::runtime::xex2 {

// Reads the import-libraries header body and the import records it points
// at in the image (loaded at `base`). Each function import pairs its thunk
// with the slot of the same ordinal listed before it.
std::expected<std::vector<XexImportLibrary>, LoadError> ReadImportLibraries(
    std::span<const uint8_t> body, std::span<const uint8_t> image, uint32_t base);

}  // namespace zav::runtime::xex2
