#pragma once

#include <cstdint>
#include <vector>

#include "description.h"
#include "elf_reader.h"

namespace zav::fixture {

// Lays the linked code out as a PE image (headers page, .text, .rdata,
// .data, then the generated .pdata and the XDBF resource, each on its own
// pages) and wraps it in an XEX2 file as the description asks: raw or basic
// compression, unencrypted or AES-encrypted.
Expected<std::vector<uint8_t>> WriteXex(const FixtureSpec& spec, const ElfImage& linked);

}  // namespace zav::fixture
