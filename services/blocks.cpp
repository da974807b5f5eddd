// Arrays with bounds-checked elements and storage allocated while the program runs, and pixel
// blocks: screen rectangles copied into an array's bytes in plane order and drawn back.
#include <algorithm>
#include <cstdint>
#include <new>

#include "services/services.h"

namespace svc {

namespace {

constexpr std::size_t kMaxStorage = 65535;

// Bytes of one plane row of a block w pixels wide.
int planeRowBytes(int w) {
  return (w + 7) / 8;
}

// Bytes a block of w x h pixels takes: width and height, then four plane rows per pixel row.
std::size_t blockBytes(int w, int h) {
  return 4 + static_cast<std::size_t>(h) * 4 * planeRowBytes(w);
}

}  // namespace

void Services::checkArrayUnallocated(const Array& array, Where where) {
  touch();
  if (!array.storage.empty()) raiseExecutionError(10, where);
}

void Services::allocateArray(Array& array, int lower, int upper, Where where) {
  touch();
  if (!array.storage.empty()) raiseExecutionError(10, where);
  if (lower < -32768 || upper > 32767 || upper < lower || upper - lower > 32767)
    raiseExecutionError(9, where);
  const std::size_t bytes = static_cast<std::size_t>(upper - lower + 1) * array.elementSize;
  if (bytes > kMaxStorage) raiseExecutionError(9, where);
  try {
    array.storage.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    raiseExecutionError(7, where);
  }
  array.lower = static_cast<std::int16_t>(lower);
  array.upper = static_cast<std::int16_t>(upper);
}

std::span<std::uint8_t> Services::arrayElement(Array& array, int index, Where where) {
  touch();
  if (array.storage.empty() || index < array.lower || index > array.upper)
    raiseExecutionError(9, where);
  return std::span<std::uint8_t>(array.storage)
      .subspan(static_cast<std::size_t>(index - array.lower) * array.elementSize,
               array.elementSize);
}

void Services::captureBlock(double x1, double y1, double x2, double y2, Array& array, Where where) {
  touch();
  if (!graphicsMode()) raiseExecutionError(5, where);
  int ax, ay, bx, by;
  if (!toPixel(x1, y1, ax, ay) || !toPixel(x2, y2, bx, by)) raiseExecutionError(5, where);
  const int left = std::min(ax, bx), top = std::min(ay, by);
  const int w = std::max(ax, bx) - left + 1, h = std::max(ay, by) - top + 1;
  const std::size_t needed = blockBytes(w, h);
  if (needed > kMaxStorage || array.storage.size() < needed) raiseExecutionError(5, where);

  std::uint8_t* out = array.storage.data();
  *out++ = static_cast<std::uint8_t>(w & 0xFF);
  *out++ = static_cast<std::uint8_t>(w >> 8);
  *out++ = static_cast<std::uint8_t>(h & 0xFF);
  *out++ = static_cast<std::uint8_t>(h >> 8);
  const int stride = planeRowBytes(w);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src =
        screen_.pixels.data() + static_cast<std::size_t>(top + y) * screen_.width + left;
    // out[0 * stride ..] plane 3, out[1 * stride ..] plane 2, ... out[3 * stride ..] plane 0.
    for (int k = 0; k < stride; ++k) {
      unsigned p0 = 0, p1 = 0, p2 = 0, p3 = 0;
      const int count = std::min(8, w - 8 * k);
      for (int j = 0; j < count; ++j) {
        const unsigned c = src[8 * k + j], bit = 0x80u >> j;
        if (c & 1) p0 |= bit;
        if (c & 2) p1 |= bit;
        if (c & 4) p2 |= bit;
        if (c & 8) p3 |= bit;
      }
      out[k] = static_cast<std::uint8_t>(p3);
      out[stride + k] = static_cast<std::uint8_t>(p2);
      out[2 * stride + k] = static_cast<std::uint8_t>(p1);
      out[3 * stride + k] = static_cast<std::uint8_t>(p0);
    }
    out += 4 * stride;
  }
}

void Services::placeBlock(double x, double y, Array& array, int action, Where where) {
  touch();
  if (!graphicsMode()) raiseExecutionError(5, where);
  if (action < blockXor || action > blockInvert) raiseExecutionError(5, where);
  int px, py;
  if (!toPixel(x, y, px, py)) raiseExecutionError(5, where);
  if (array.storage.size() < 4) raiseExecutionError(5, where);
  const std::uint8_t* in = array.storage.data();
  const int w = in[0] | (in[1] << 8), h = in[2] | (in[3] << 8);
  if (array.storage.size() < blockBytes(w, h)) raiseExecutionError(5, where);
  // The whole block must fit: it is never clipped.
  const int ex = px + w - 1, ey = py + h - 1;
  if (ex < viewport_.x1 || ex > viewport_.x2 || ey < viewport_.y1 || ey > viewport_.y2)
    raiseExecutionError(5, where);
  in += 4;

  const int stride = planeRowBytes(w);
  for (int row = 0; row < h; ++row) {
    std::uint8_t* dst =
        screen_.pixels.data() + static_cast<std::size_t>(py + row) * screen_.width + px;
    for (int k = 0; k < stride; ++k) {
      const unsigned p3 = in[k], p2 = in[stride + k], p1 = in[2 * stride + k],
                     p0 = in[3 * stride + k];
      const int count = std::min(8, w - 8 * k);
      for (int j = 0; j < count; ++j) {
        const int shift = 7 - j;
        const auto c =
            static_cast<std::uint8_t>(((p0 >> shift) & 1) | (((p1 >> shift) & 1) << 1) |
                                      (((p2 >> shift) & 1) << 2) | (((p3 >> shift) & 1) << 3));
        std::uint8_t& d = dst[8 * k + j];
        switch (action) {
          case blockXor:
            d ^= c;
            break;
          case blockOr:
            d |= c;
            break;
          case blockAnd:
            d &= c;
            break;
          case blockReplace:
            d = c;
            break;
          default:
            d = static_cast<std::uint8_t>(15 - c);
            break;
        }
      }
    }
    in += 4 * stride;
  }
  changed();
}

}  // namespace svc
