// Arrays (allocation, bounds) and pixel blocks (capture layout, placing, errors).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "services/services.h"
#include "support/program_checks.h"
#include "support/services_test.h"
#include "support/simd_levels.h"
#include "support/test_host.h"

namespace {

using testing_support::expectError;

class Blocks : public testing_support::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    s.setScreenMode(7);
  }
  void matchPixelByPixelLayout();
  void scatter(int x1, int y1, int x2, int y2, unsigned seed) {
    std::mt19937 random(seed);
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) s.setPixel(x, y, static_cast<int>(random() & 15));
  }
};

// ---- arrays ----

TEST(Arrays, AllocationBoundsAndSizeLimit) {
  struct Case {
    int elementSize, lower, upper;
    int error;  // 0: allocated
  };
  const Case cases[] = {
      {2, 0, 2496, 0},       {2, -5, -5, 0},   {1, 0, 32767, 0},   // 32768 one-byte elements
      {4, 0, 16382, 0},      {2, 5, 4, 9},     {1, -1, 32767, 9},  // more than 32768
      {2, 0, 32767, 9},      {4, 0, 16383, 9},                     // 65536 bytes
      {2, -32768, 32767, 9},
  };
  for (const Case& c : cases) {
    testing_support::TestHost h;
    svc::Services g(h);
    g.startProgram();
    svc::Array a(c.elementSize);
    g.checkArrayUnallocated(a);
    if (c.error) {
      expectError(c.error, [&] { g.allocateArray(a, c.lower, c.upper); });
      EXPECT_TRUE(a.storage.empty());
      continue;
    }
    g.allocateArray(a, c.lower, c.upper);
    EXPECT_EQ(a.lower, c.lower);
    EXPECT_EQ(a.upper, c.upper);
    EXPECT_EQ(a.storage, std::vector<std::uint8_t>(
                             static_cast<std::size_t>(c.upper - c.lower + 1) * c.elementSize, 0));
  }
}

TEST(Arrays, AnArrayWithStorageIsNotAllocatedAgain) {
  const std::vector<std::function<void(svc::Services&, svc::Array&)>> calls = {
      [](svc::Services& g, svc::Array& a) { g.checkArrayUnallocated(a); },
      [](svc::Services& g, svc::Array& a) { g.allocateArray(a, 0, 3); },
  };
  for (const auto& call : calls)
    for (bool fixed : {false, true}) {
      testing_support::TestHost h;
      svc::Services g(h);
      g.startProgram();
      svc::Array a = fixed ? svc::Array(2, 0, 9) : svc::Array(2);
      if (!fixed) g.allocateArray(a, 0, 9);
      expectError(10, [&] { call(g, a); });
      EXPECT_EQ(a.storage.size(), 20u);
    }
}

TEST(Arrays, ElementsAreBoundsChecked) {
  testing_support::TestHost h;
  svc::Services g(h);
  g.startProgram();
  svc::Array a(2);
  g.allocateArray(a, -3, 4);
  auto first = g.arrayElement(a, -3);
  EXPECT_EQ(first.data(), a.storage.data());
  EXPECT_EQ(first.size(), 2u);
  auto last = g.arrayElement(a, 4);
  last[1] = 0xAB;
  EXPECT_EQ(a.storage[15], 0xAB);
  for (int index : {5, -4}) {
    testing_support::TestHost h2;
    svc::Services g2(h2);
    g2.startProgram();
    svc::Array b(4);
    g2.allocateArray(b, -3, 4);
    expectError(9, [&] { g2.arrayElement(b, index); });
  }
  svc::Array none(2);
  expectError(9, [&] { g.arrayElement(none, 0); });
}

// ---- capture ----

TEST_F(Blocks, CaptureWritesSizeThenPlanes3To0PerRow) {
  // Row 0: colours 0..9; row 1: 15 then zeros. Width 10: two bytes per plane row.
  for (int x = 0; x < 10; ++x) s.setPixel(100 + x, 50, x);
  s.setPixel(100, 51, 15);
  s.setPixel(110, 50, 15);  // just outside the block: must not leak into the padding bits
  svc::Array a(1, 0, 99);
  s.captureBlock(100, 50, 109, 51, a);
  const std::vector<std::uint8_t> expected = {
      10,   0,    2,    0,                             // width, height
      0x00, 0xC0, 0x0F, 0x00, 0x33, 0x00, 0x55, 0x40,  // row 0: planes 3, 2, 1, 0
      0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00,  // row 1
  };
  EXPECT_EQ(std::vector<std::uint8_t>(a.storage.begin(), a.storage.begin() + expected.size()),
            expected);
  EXPECT_EQ(a.storage[expected.size()], 0);  // nothing written beyond the block
}

TEST_F(Blocks, CaptureSizesAndCornerOrder) {
  struct Case {
    double x1, y1, x2, y2;
    int w, h;
    std::size_t bytes;
  };
  const Case cases[] = {{50, 0, 250, 8, 201, 9, 940},
                        {250, 8, 50, 0, 201, 9, 940},
                        {16, 180, 311, 199, 296, 20, 2964},
                        {7, 7, 7, 7, 1, 1, 8}};
  scatter(0, 0, 319, 199, 3);
  std::vector<std::uint8_t> reference;
  for (const Case& c : cases) {
    svc::Array exact(1, 0, static_cast<int>(c.bytes) - 1);
    s.captureBlock(c.x1, c.y1, c.x2, c.y2, exact);
    EXPECT_EQ(exact.storage[0] | exact.storage[1] << 8, c.w);
    EXPECT_EQ(exact.storage[2] | exact.storage[3] << 8, c.h);
    EXPECT_EQ(svc::pixelBlockBytes(c.w, c.h), c.bytes);
    if (c.w == 201) {
      // Both corner orders store the same bytes.
      if (reference.empty()) reference = exact.storage;
      EXPECT_EQ(exact.storage, reference);
    }
    svc::Array small(1, 0, static_cast<int>(c.bytes) - 2);
    testing_support::TestHost h;
    svc::Services g(h);
    g.startProgram();
    g.setScreenMode(7);
    expectError(5, [&] { g.captureBlock(c.x1, c.y1, c.x2, c.y2, small); });
  }
  svc::Array store(2);
  s.allocateArray(store, 0, 2496);  // the ticker's store holds its strip
  s.captureBlock(16, 180, 311, 199, store);
}

TEST(BlockErrors, CaptureAndPlaceOutOfRangeAreError5) {
  const std::vector<std::function<void(svc::Services&)>> calls = {
      [](svc::Services& g) {  // no clipping
        svc::Array a(2, 0, 2496);
        g.captureBlock(300, 0, 320, 5, a);
      },
      [](svc::Services& g) {  // a corner outside a smaller viewport
        g.setViewport(0, 0, 319, 179, true);
        svc::Array a(2, 0, 2496);
        g.captureBlock(16, 170, 311, 199, a);
      },
      [](svc::Services& g) {  // larger than any array can be
        g.setScreenMode(12);
        svc::Array a(2, 0, 2496);
        g.captureBlock(0, 0, 639, 479, a);
      },
      [](svc::Services& g) {  // no storage
        svc::Array a(2);
        g.placeBlock(0, 0, a, svc::blockReplace);
      },
      [](svc::Services& g) {
        svc::Array a(2, 0, 99);
        g.captureBlock(0, 0, 9, 9, a);
        g.placeBlock(320, 0, a, svc::blockReplace);
      },
      [](svc::Services& g) {
        svc::Array a(2, 0, 99);
        g.captureBlock(0, 0, 9, 9, a);
        g.placeBlock(0, 0, a, 5);
      },
      [](svc::Services& g) {  // the stored size claims more bytes than the array has
        svc::Array a(1, 0, 9);
        a.storage[0] = 40;
        a.storage[2] = 40;
        g.placeBlock(0, 0, a, svc::blockReplace);
      },
  };
  for (const auto& call : calls) {
    testing_support::TestHost h;
    svc::Services g(h);
    g.startProgram();
    g.setScreenMode(7);
    expectError(5, [&] { call(g); });
  }
  for (int which = 0; which < 2; ++which) {  // in text mode
    testing_support::TestHost h;
    svc::Services g(h);
    g.startProgram();
    svc::Array a(2, 0, 99);
    expectError(5, [&] {
      which ? g.captureBlock(0, 0, 5, 5, a) : g.placeBlock(0, 0, a, svc::blockReplace);
    });
  }
}

// ---- place ----

TEST_F(Blocks, BannerBlockFitsAtTheRightEdgeButNotOnePixelFurther) {
  svc::Array a(2, 0, 999);
  s.captureBlock(50, 0, 250, 8, a);
  s.placeBlock(119, 0, a, svc::blockReplace);
  expectError(5, [&] { s.placeBlock(120, 0, a, svc::blockReplace); });
}

TEST_F(Blocks, PlacingEightPixelsLeftShiftsThePictureOneCell) {
  scatter(0, 170, 319, 199, 11);
  auto before = screen().pixels;
  svc::Array store(2);
  s.checkArrayUnallocated(store);
  s.allocateArray(store, 0, 2496);
  s.captureBlock(16, 180, 311, 199, store);
  EXPECT_EQ(screen().pixels, before);  // capturing leaves the screen alone
  s.placeBlock(8, 180, store, svc::blockReplace);
  for (int y = 170; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool moved = y >= 180 && x >= 8 && x <= 303;
      ASSERT_EQ(at(x, y), before[y * 320 + (moved ? x + 8 : x)]) << x << "," << y;
    }
}

TEST_F(Blocks, ActionsCombineBlockAndScreenColours) {
  struct Case {
    int action, result;
  };
  // Block colour 6 (0110) over screen colour 10 (1010).
  const Case cases[] = {{svc::blockXor, 12},
                        {svc::blockOr, 14},
                        {svc::blockAnd, 2},
                        {svc::blockReplace, 6},
                        {svc::blockInvert, 9}};
  svc::Array a(2, 0, 99);
  s.drawLine(0, 0, 2, 2, 6, svc::filledBox);
  s.captureBlock(0, 0, 2, 2, a);
  for (const Case& c : cases) {
    s.drawLine(100, 100, 102, 102, 10, svc::filledBox);
    s.placeBlock(100, 100, a, c.action);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(at(100 + d, 100 + d), c.result) << c.action;
    EXPECT_EQ(at(103, 100), 0);
  }
}

TEST_F(Blocks, RoundTripKeepsEveryColourAtOddWidths) {
  // Widths that end inside a byte, at the viewport origin given relative to it.
  s.setViewport(20, 10, 300, 190, false);
  for (int w : {1, 7, 8, 9, 17, 63}) {
    scatter(20, 10, 300, 190, static_cast<unsigned>(w));
    std::vector<int> original;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < w; ++x) original.push_back(s.pixelColor(3 + x, 4 + y));
    svc::Array a(2, 0, 999);
    s.captureBlock(3, 4, 3 + w - 1, 4 + 4, a);
    s.placeBlock(100.5, 60, a, svc::blockReplace);  // 100.5 rounds to 100
    std::vector<int> placed;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < w; ++x) placed.push_back(s.pixelColor(100 + x, 60 + y));
    EXPECT_EQ(placed, original) << w;
  }
}

}  // namespace

namespace {

// Blocks go through the vector paths, which take 64, 32 and the last 1..31 pixels of a row at a
// time, or at the narrower levels 64 and 16 (placed) or 16 (captured) and then 8 at a time, or a
// group of 8 at a time plainly.
// Against a pixel-by-pixel oracle of the layout: after the width and height, each pixel row holds
// plane 3, 2, 1, 0 rows of ceil(w / 8) bytes, pixel x in bit 7 - x % 8 of byte x / 8. Widths around
// the group and 32-pixel boundaries, at the screen's corners and right edge (a load or store beyond
// the block or the screen shows there, and under the sanitizers), into an array of exactly the
// block's size and into a larger one whose bytes beyond must stay.
TEST_F(Blocks, BlocksMatchThePixelByPixelLayoutAtEveryWidthAndEdge) {
  testing_support::atEverySimdLevel([&] { matchPixelByPixelLayout(); });
}

void Blocks::matchPixelByPixelLayout() {
  // The whole screen at random, drawn as one block of random plane bytes.
  std::mt19937 random(7);
  svc::Array noise(1, 0, 4 + 200 * 4 * 40 - 1);
  auto randomScreen = [&] {
    for (std::uint8_t& b : noise.storage) b = static_cast<std::uint8_t>(random());
    noise.storage[0] = 320 & 255;
    noise.storage[1] = 320 >> 8;
    noise.storage[2] = 200;
    noise.storage[3] = 0;
    s.placeBlock(0, 0, noise, svc::blockReplace);
  };
  std::vector<int> widths = {63, 64, 65, 100, 296, 319, 320};
  for (int w = 1; w <= 40; ++w) widths.push_back(w);
  for (int w = 200; w <= 210; ++w) widths.push_back(w);
  for (int w : widths) {
    const int h = 3, stride = (w + 7) / 8;
    const std::size_t bytes = 4 + static_cast<std::size_t>(h) * 4 * stride;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{320 - w, 200 - h}, std::pair{0, 100},
                               std::pair{320 - w, 100}}) {
      SCOPED_TRACE(testing::Message() << "width " << w << " at " << x << "," << y);
      randomScreen();
      const std::vector<std::uint8_t> before = screen().pixels;
      std::vector<std::uint8_t> expected(bytes, 0);
      expected[0] = static_cast<std::uint8_t>(w & 255);
      expected[1] = static_cast<std::uint8_t>(w >> 8);
      expected[2] = h;
      for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
          for (int p = 0; p < 4; ++p)
            if (at(x + col, y + row) >> p & 1)
              expected[4 + (row * 4 + 3 - p) * stride + col / 8] |= 0x80 >> (col % 8);
      svc::Array a(1, 0, static_cast<int>(bytes) - 1);
      s.captureBlock(x, y, x + w - 1, y + h - 1, a);
      ASSERT_EQ(a.storage, expected);
      svc::Array larger(1, 0, static_cast<int>(bytes) + 39);
      std::fill(larger.storage.begin(), larger.storage.end(), 0xA5);
      s.captureBlock(x, y, x + w - 1, y + h - 1, larger);
      expected.resize(larger.storage.size(), 0xA5);
      ASSERT_EQ(larger.storage, expected);
      EXPECT_EQ(screen().pixels, before);  // capturing leaves the screen alone
      for (int action = svc::blockXor; action <= svc::blockInvert; ++action) {
        randomScreen();
        const std::vector<std::uint8_t> under = screen().pixels;
        s.placeBlock(x, y, a, action);
        int wrong = 0;
        for (int py = 0; py < 200; ++py)
          for (int px = 0; px < 320; ++px) {
            const int u = under[py * 320 + px];
            int want = u;
            if (px >= x && px < x + w && py >= y && py < y + h) {
              const int b = before[py * 320 + px];
              want = action == svc::blockXor       ? u ^ b
                     : action == svc::blockOr      ? u | b
                     : action == svc::blockAnd     ? u & b
                     : action == svc::blockReplace ? b
                                                   : 15 - b;
            }
            wrong += at(px, py) != want;
          }
        EXPECT_EQ(wrong, 0) << "action " << action;
      }
    }
  }
}

}  // namespace
