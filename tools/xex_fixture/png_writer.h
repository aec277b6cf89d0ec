#pragma once

#include <cstdint>
#include <vector>

namespace zav::fixture {

// A valid PNG file of one colour (0xRRGGBB), width x height pixels, RGB with
// 8 bits per channel and uncompressed (stored) deflate blocks.
std::vector<uint8_t> SolidPng(uint32_t rgb, uint32_t width, uint32_t height);

}  // namespace zav::fixture
