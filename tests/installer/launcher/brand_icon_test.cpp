/*
 * Pins how brand_icon_pixels finds its pixels: a stored size comes back byte for byte, a size
 * between two stored ones is resampled from the next larger icon, and 512 is enlarged from the 256
 * icon. The IconResampling tests call resample_icon directly with tiny pictures whose results can
 * be worked out by hand. Pictures are flat RGBA byte vectors, row after row, which solid builds
 * and at reads.
 */
#include <gtest/gtest.h>

#include "brand/brand_icon_data.h"
#include "launcher/brand_icon.h"

namespace launcher {
namespace {

using Image = std::vector<uint8_t>;

Image solid(unsigned size, std::array<uint8_t, 4> pixel) {
  Image image;
  for (unsigned i = 0; i < size * size; ++i) image.insert(image.end(), pixel.begin(), pixel.end());
  return image;
}

// Does no bounds check: x and y must be below size, and the image must hold size * size * 4 bytes.
std::array<uint8_t, 4> at(const Image& image, unsigned size, unsigned x, unsigned y) {
  const uint8_t* p = &image[(y * size + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(BrandIcon, StoredSizesComeBackAsTheyAre) {
  const auto stored = brand::stored_icons();
  const unsigned sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
  // Must stop the test on a mismatch, since the loop indexes sizes by the position in stored.
  ASSERT_EQ(stored.size(), std::size(sizes));
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].size, sizes[i]);
    ASSERT_EQ(stored[i].rgba.size(), sizes[i] * sizes[i] * 4);
    EXPECT_EQ(brand_icon_pixels(sizes[i]), Image(stored[i].rgba.begin(), stored[i].rgba.end()));
  }
  EXPECT_TRUE(brand_icon_pixels(0).empty());
  // The picture has a transparent corner and an opaque centre.
  const Image big = brand_icon_pixels(256);
  EXPECT_EQ(at(big, 256, 0, 0)[3], 0);
  EXPECT_EQ(at(big, 256, 128, 128)[3], 255);
}

TEST(BrandIcon, OtherSizesAreResampledFromTheNextStoredOneAbove) {
  const auto stored = brand::stored_icons();
  const auto source = [&](unsigned size) {
    for (const auto& icon : stored) {
      if (icon.size == size) return icon.rgba;
    }
    // Both returns of the lambda must have one type, so the fallback spells out the span instead
    // of using {}.
    return std::span<const uint8_t>();
  };
  EXPECT_EQ(brand_icon_pixels(17), resample_icon(source(20), 20, 17));
  EXPECT_EQ(brand_icon_pixels(8), resample_icon(source(16), 16, 8));
  EXPECT_EQ(brand_icon_pixels(96), resample_icon(source(256), 256, 96));
  const Image large = brand_icon_pixels(512);
  ASSERT_EQ(large.size(), 512u * 512 * 4);
  const Image original = brand_icon_pixels(256);
  // Enlarging by exactly two halves each coordinate: columns 0, 3, 300 and 511 read source columns
  // 0, 1, 150 and 255.
  for (unsigned y : {0u, 1u, 255u, 511u}) {
    for (unsigned x : {0u, 3u, 300u, 511u}) EXPECT_EQ(at(large, 512, x, y), at(original, 256, x / 2, y / 2));
  }
}

TEST(IconResampling, TheBoxFilterWeighsColoursByAlpha) {
  // 2x2 to 1x1: one opaque red, one half-transparent blue, two clear.
  const Image source = {255, 0, 0, 255, 0, 0, 255, 128, 9, 9, 9, 0, 9, 9, 9, 0};
  const Image one = resample_icon(source, 2, 1);
  // Colour = sum(c * a) / sum(a): red 65025 / 383 = 169.8, blue 32640 / 383 = 85.2;
  // alpha = 383 / 4 = 95.75.
  EXPECT_EQ(one, (Image{170, 0, 85, 96}));

  // With alpha 0 throughout, sum(c * a) / sum(a) would be 0 / 0; the result has to be all zeros,
  // dropping the hidden colour.
  const Image clear = resample_icon(solid(4, {200, 100, 50, 0}), 4, 2);
  EXPECT_EQ(clear, solid(2, {0, 0, 0, 0}));
  EXPECT_EQ(resample_icon(solid(20, {10, 20, 30, 40}), 20, 17), solid(17, {10, 20, 30, 40}));
}

TEST(IconResampling, BlocksOfAnUnevenRatio) {
  // 3 to 2: target pixel 0 covers source 0 (3*0/2 .. 3*1/2-1 = 0..0), pixel 1
  // covers 1..2.
  Image source(3 * 3 * 4, 0);
  // Red carries the column and green the row, so an output pixel tells which source pixels it
  // averaged. Full alpha makes the weighted mean a plain one.
  for (unsigned y = 0; y < 3; ++y) {
    for (unsigned x = 0; x < 3; ++x) {
      uint8_t* p = &source[(y * 3 + x) * 4];
      p[0] = static_cast<uint8_t>(x * 100);
      p[1] = static_cast<uint8_t>(y * 100);
      p[3] = 255;
    }
  }
  const Image out = resample_icon(source, 3, 2);
  EXPECT_EQ(at(out, 2, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  // Columns 1 and 2 give red (100 + 200) / 2 = 150; one row further down, green averages to 150 in
  // the same way.
  EXPECT_EQ(at(out, 2, 1, 0), (std::array<uint8_t, 4>{150, 0, 0, 255}));
  EXPECT_EQ(at(out, 2, 1, 1), (std::array<uint8_t, 4>{150, 150, 0, 255}));
}

TEST(IconResampling, EnlargingTakesTheNearestPixel) {
  const Image source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const Image out = resample_icon(source, 2, 3);
  // Source column floor(2 * x / 3): 0, 0, 1.
  EXPECT_EQ(at(out, 3, 0, 0), (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(at(out, 3, 1, 1), (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(at(out, 3, 2, 0), (std::array<uint8_t, 4>{5, 6, 7, 8}));
  EXPECT_EQ(at(out, 3, 2, 2), (std::array<uint8_t, 4>{13, 14, 15, 16}));
}

}  // namespace
}  // namespace launcher
