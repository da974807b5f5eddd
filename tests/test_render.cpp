// The hosts' conversion of a rendered picture into 32-bit pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pc/render.h"
#include "support/simd_levels.h"

namespace {

TEST(PixelShape, EveryModeFillsTheMonitorsFourToThree) {
  struct Case {
    int width, height;
    pc::PixelShape shape;
  } cases[] = {{320, 200, {5, 6}},   {640, 400, {5, 6}},   {640, 480, {1, 1}},
               {640, 350, {35, 48}}, {720, 400, {20, 27}}, {0, 200, {1, 1}}};
  for (const Case& c : cases) {
    EXPECT_EQ(pc::pixelShape(c.width, c.height), c.shape) << c.width << "x" << c.height;
  }
}

// Widths around the 16-pixel steps of the fast path, with the output wider than the picture, at
// every vector level.
TEST(ToArgb32, EveryPixelShowsItsIndexColourWhateverTheRowLength) {
  testing_support::atEverySimdLevel([&] {
    for (int width : {1, 15, 16, 17, 37, 640}) {
      pc::Picture picture;
      picture.width = width;
      picture.height = 3;
      std::mt19937 random(width);
      for (int i = 0; i < width * 3; ++i) {
        // High bits must not matter: only the low four select a colour.
        picture.indices.push_back(static_cast<std::uint8_t>(random()));
      }
      for (int c = 0; c < 16; ++c) {
        picture.colours[c] = {static_cast<std::uint8_t>(c * 16), static_cast<std::uint8_t>(255 - c),
                              static_cast<std::uint8_t>(c * 7)};
      }
      const std::size_t pitch = width + 5;
      std::vector<std::uint32_t> out(pitch * 3, 0x12345678u);
      pc::toArgb32(picture, out.data(), pitch);
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < width; ++x) {
          const auto& rgb = picture.colours[picture.indices[y * width + x] & 15];
          const std::uint32_t expected = 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
          ASSERT_EQ(out[y * pitch + x], expected) << "width " << width << " at " << x << "," << y;
        }
        for (std::size_t x = width; x < pitch; ++x) ASSERT_EQ(out[y * pitch + x], 0x12345678u);
      }
    }
  });
}

}  // namespace
