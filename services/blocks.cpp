// Arrays with bounds-checked elements and storage allocated while the program runs, and pixel
// blocks: screen rectangles copied into an array's bytes in plane order and drawn back.
#include "services/blocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "services/cost.h"

namespace svc::detail {

namespace {

static_assert(std::endian::native == std::endian::little, "pixel groups assume little endian");

constexpr std::size_t kMaxStorage = 65535;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Eight pixels are handled as one 64-bit word, pixel 0 (the leftmost) in the lowest byte.

// Copies n <= 8 bytes; a whole group as one fixed-size copy.
inline void copyGroup(void* to, const void* from, int n) {
  if (n == 8) {
    std::memcpy(to, from, 8);
  } else {
    std::memcpy(to, from, n);
  }
}

// The plane bits of eight pixels packed into one byte, pixel 0 in the most significant bit.
std::uint8_t planeByte(std::uint64_t pixels, int plane) {
  return static_cast<std::uint8_t>((((pixels >> plane) & kOnes) * 0x8040201008040201ull) >> 56);
}

// Each plane byte spread back to eight pixel bytes of 0 or 1.
constexpr std::array<std::uint64_t, 256> makeSpread() {
  std::array<std::uint64_t, 256> table{};
  for (int bits = 0; bits < 256; ++bits)
    for (int i = 0; i < 8; ++i)
      if (bits & (0x80 >> i)) table[bits] |= std::uint64_t{1} << (8 * i);
  return table;
}
constexpr std::array<std::uint64_t, 256> kSpread = makeSpread();

// Bytes of one plane row of a block w pixels wide.
int planeRowBytes(int w) {
  return (w + 7) / 8;
}

// Bytes a block of w x h pixels takes: width and height, then four plane rows per pixel row.
std::size_t blockBytes(int w, int h) {
  return 4 + static_cast<std::size_t>(h) * 4 * planeRowBytes(w);
}

}  // namespace

void Blocks::checkArrayUnallocated(const Array& array, Where where) {
  if (!array.storage.empty()) fail(10, where);
}

void Blocks::allocateArray(Array& array, int lower, int upper, Where where) {
  checkArrayUnallocated(array, where);
  if (lower < -32768 || upper > 32767 || upper < lower || upper - lower > 32767) fail(9, where);
  const std::size_t bytes = static_cast<std::size_t>(upper - lower + 1) * array.elementSize;
  if (bytes > kMaxStorage) fail(9, where);
  try {
    array.storage.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    fail(7, where);
  }
  array.lower = static_cast<std::int16_t>(lower);
  array.upper = static_cast<std::int16_t>(upper);
}

std::span<std::uint8_t> Blocks::arrayElement(Array& array, int index, Where where) {
  if (array.storage.empty() || index < array.lower || index > array.upper) fail(9, where);
  return std::span<std::uint8_t>(array.storage)
      .subspan(static_cast<std::size_t>(index - array.lower) * array.elementSize,
               array.elementSize);
}

void Blocks::captureBlock(double x1, double y1, double x2, double y2, Array& array, Where where) {
  m_.busy(kPeriodCosts.call);
  int ax, ay, bx, by;
  if (!graphics_.toPixel(x1, y1, ax, ay) || !graphics_.toPixel(x2, y2, bx, by)) fail(5, where);
  const int left = std::min(ax, bx), top = std::min(ay, by);
  const int w = std::max(ax, bx) - left + 1, h = std::max(ay, by) - top + 1;
  const std::size_t needed = blockBytes(w, h);
  if (needed > kMaxStorage || array.storage.size() < needed) fail(5, where);
  m_.busy(kPeriodCosts.blockByte * static_cast<double>(needed - 4));

  std::uint8_t* out = array.storage.data();
  *out++ = static_cast<std::uint8_t>(w & 0xFF);
  *out++ = static_cast<std::uint8_t>(w >> 8);
  *out++ = static_cast<std::uint8_t>(h & 0xFF);
  *out++ = static_cast<std::uint8_t>(h >> 8);
  const int stride = planeRowBytes(w);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src =
        m_.screen.pixels.data() + static_cast<std::size_t>(top + y) * m_.screen.width + left;
    // out[0 * stride ..] plane 3, out[1 * stride ..] plane 2, ... out[3 * stride ..] plane 0.
    for (int k = 0; k < stride; ++k) {
      std::uint64_t group = 0;  // pixels beyond the block stay 0
      copyGroup(&group, src + 8 * k, std::min(8, w - 8 * k));
      for (int plane = 0; plane < 4; ++plane)
        out[(3 - plane) * stride + k] = planeByte(group, plane);
    }
    out += 4 * stride;
  }
}

void Blocks::placeBlock(double x, double y, Array& array, int action, Where where) {
  m_.busy(kPeriodCosts.call);
  if (action < blockXor || action > blockInvert) fail(5, where);
  int px, py;
  if (!graphics_.toPixel(x, y, px, py)) fail(5, where);
  if (array.storage.size() < 4) fail(5, where);
  const std::uint8_t* in = array.storage.data();
  const int w = in[0] | (in[1] << 8), h = in[2] | (in[3] << 8);
  if (array.storage.size() < blockBytes(w, h)) fail(5, where);
  // The whole block must fit: it is never clipped.
  const int ex = px + w - 1, ey = py + h - 1;
  const Viewport& v = graphics_.viewport();
  if (ex < v.x1 || ex > v.x2 || ey < v.y1 || ey > v.y2) fail(5, where);
  in += 4;

  const int stride = planeRowBytes(w);
  for (int row = 0; row < h; ++row) {
    std::uint8_t* dst =
        m_.screen.pixels.data() + static_cast<std::size_t>(py + row) * m_.screen.width + px;
    for (int k = 0; k < stride; ++k) {
      const std::uint64_t block = kSpread[in[3 * stride + k]] | kSpread[in[2 * stride + k]] << 1 |
                                  kSpread[in[stride + k]] << 2 | kSpread[in[k]] << 3;
      const int count = std::min(8, w - 8 * k);
      std::uint64_t under = 0;
      copyGroup(&under, dst + 8 * k, count);
      // Colour indices are 0..15, so the byte-wise operations work on the whole word.
      switch (action) {
        case blockXor:
          under ^= block;
          break;
        case blockOr:
          under |= block;
          break;
        case blockAnd:
          under &= block;
          break;
        case blockReplace:
          under = block;
          break;
        default:
          under = block ^ (kOnes * 15);  // 15 - c
          break;
      }
      copyGroup(dst + 8 * k, &under, count);
    }
    in += 4 * stride;
  }
  m_.changed({px, py, w, h});
  m_.busy(kPeriodCosts.blockByte * static_cast<double>(blockBytes(w, h) - 4));
}

}  // namespace svc::detail
