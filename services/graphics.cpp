// Graphics screens: modes 7 (320x200) and 12 (640x480) with 16 colour indices shown through the
// palette registers and the DAC, the viewport, the drawing operations and the console's cells
// drawn in pixels.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "pc/glyphs.h"
#include "pc/palette_tables.h"
#include "services/services.h"

namespace svc {

namespace {

// 5/6 as the nearest single-precision value.
const double kMode7Aspect = static_cast<double>(std::bit_cast<float>(0x3F555555u));

// Rounds a coordinate to the nearest integer, halves to even; false outside 16 bits.
bool roundCoordinate(double value, int& out) {
  if (!(value >= -32768.5 && value <= 32767.5)) return false;
  double rounded = std::nearbyint(value);
  if (rounded < -32768 || rounded > 32767) return false;
  out = static_cast<int>(rounded);
  return true;
}

// ---- flood fill ----
// The fill runs on a grid of bytes in which one value, `blocked`, stops it. Painting a pixel
// writes `blocked` into it, so nothing is filled twice; scanning and painting a run are one
// pass, with 16- or 32-byte vectors where the processor has them. The scanning helpers are
// inlined into one loop per vector width, so each is compiled for the width it runs with.

#if defined(__GNUC__) || defined(__clang__)
#define FILL_INLINE inline __attribute__((always_inline))
#define FILL_INLINE_LAMBDA __attribute__((always_inline))
#else
#define FILL_INLINE inline
#define FILL_INLINE_LAMBDA
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FILL_AVX2 1
#endif

// A rectangle of bytes: columns 0..width-1, rows 0..height-1.
struct Grid {
  std::uint8_t* base;
  int stride, width, height;
  std::uint8_t* row(int y) const { return base + static_cast<std::ptrdiff_t>(y) * stride; }
};

#if defined(__SSE2__)
FILL_INLINE __m128i* at16(std::uint8_t* row, int i) {
  return reinterpret_cast<__m128i*>(row + i);
}
FILL_INLINE int blockedMask(const std::uint8_t* p, __m128i wall) {
  return _mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wall));
}
// Bytes 0..n-1 of `fresh`, the rest of `old`.
FILL_INLINE __m128i firstBytes(int n, __m128i fresh, __m128i old) {
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i take = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)), index);
  return _mm_or_si128(_mm_and_si128(take, fresh), _mm_andnot_si128(take, old));
}
#endif

// Paints row[x], row[x+1], ... up to the first blocked byte or `end`; returns where it stopped
// (the blocked byte's index, or end).
FILL_INLINE int paintRight16(std::uint8_t* row, int x, int end, std::uint8_t blocked) {
#if defined(__SSE2__)
  const __m128i wall = _mm_set1_epi8(static_cast<char>(blocked));
  // The last 16 bytes, read before anything is written: a load that overlaps fresh stores
  // would stall.
  const bool overlapTail = end - 16 >= x;
  const int base = end - 16;
  const __m128i tail = overlapTail ? _mm_loadu_si128(at16(row, base)) : wall;
  // Long stretches go 64 bytes per step: one test for four vectors.
  for (; x + 64 <= end; x += 64) {
    const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(at16(row, x)), wall);
    const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(at16(row, x + 16)), wall);
    const __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(at16(row, x + 32)), wall);
    const __m128i d = _mm_cmpeq_epi8(_mm_loadu_si128(at16(row, x + 48)), wall);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) break;
    _mm_storeu_si128(at16(row, x), wall);
    _mm_storeu_si128(at16(row, x + 16), wall);
    _mm_storeu_si128(at16(row, x + 32), wall);
    _mm_storeu_si128(at16(row, x + 48), wall);
  }
  for (; x + 16 <= end; x += 16) {
    const __m128i v = _mm_loadu_si128(at16(row, x));
    if (int m = _mm_movemask_epi8(_mm_cmpeq_epi8(v, wall))) {
      const int k = std::countr_zero(static_cast<unsigned>(m));
      _mm_storeu_si128(at16(row, x), firstBytes(k, wall, v));
      return x + k;
    }
    _mm_storeu_si128(at16(row, x), wall);
  }
  // The last bytes: those before x in the tail vector were painted by this call.
  if (x < end && overlapTail) {
    const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(tail, wall)) & (0xFFFF << (x - base));
    const int stop = m ? base + std::countr_zero(static_cast<unsigned>(m)) : end;
    _mm_storeu_si128(at16(row, base), firstBytes(stop - base, wall, tail));
    return stop;
  }
#endif
  for (; x < end && row[x] != blocked; ++x) row[x] = blocked;
  return x;
}

#if defined(FILL_AVX2)
// paintRight16 with 128 bytes per step through long stretches.
__attribute__((target("avx2"))) int paintRight32(std::uint8_t* row, int x, int end,
                                                 std::uint8_t blocked) {
  const __m256i wall = _mm256_set1_epi8(static_cast<char>(blocked));
  auto at = [row](int i) { return reinterpret_cast<__m256i*>(row + i); };
  for (; x + 128 <= end; x += 128) {
    const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(at(x)), wall);
    const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(at(x + 32)), wall);
    const __m256i c = _mm256_cmpeq_epi8(_mm256_loadu_si256(at(x + 64)), wall);
    const __m256i d = _mm256_cmpeq_epi8(_mm256_loadu_si256(at(x + 96)), wall);
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)))) break;
    _mm256_storeu_si256(at(x), wall);
    _mm256_storeu_si256(at(x + 32), wall);
    _mm256_storeu_si256(at(x + 64), wall);
    _mm256_storeu_si256(at(x + 96), wall);
  }
  return paintRight16(row, x, end, blocked);
}
#endif

// Paints row[x], row[x-1], ... down to the first blocked byte or the start; returns where it
// stopped (the blocked byte's index, or -1).
FILL_INLINE int paintLeft(std::uint8_t* row, int x, std::uint8_t blocked) {
#if defined(__SSE2__)
  const __m128i wall = _mm_set1_epi8(static_cast<char>(blocked));
  for (; x >= 15; x -= 16) {
    if (int m = blockedMask(row + x - 15, wall)) {
      const int stop = x - 15 + (31 - std::countl_zero(static_cast<unsigned>(m)));
      std::memset(row + stop + 1, blocked, x - stop);
      return stop;
    }
    _mm_storeu_si128(at16(row, x - 15), wall);
  }
#endif
  for (; x >= 0 && row[x] != blocked; --x) row[x] = blocked;
  return x;
}

// The first index in [x, last] that is not blocked, else last + 1.
FILL_INLINE int skipBlocked(const std::uint8_t* row, int x, int last, std::uint8_t blocked) {
#if defined(__SSE2__)
  const __m128i wall = _mm_set1_epi8(static_cast<char>(blocked));
  for (; x + 16 <= last + 1; x += 16) {
    if (int m = blockedMask(row + x, wall) ^ 0xFFFF)
      return x + std::countr_zero(static_cast<unsigned>(m));
  }
#endif
  for (; x <= last && row[x] == blocked; ++x) {
  }
  return std::min(x, last + 1);
}

// Scanline seed fill of the 4-connected region of unblocked bytes around (sx, sy), which must
// be unblocked. A pending segment says: row y was filled from left to right; scan row y + dy
// below or above it. onPaint(y, left, right) hears of every painted run. Returns false when
// more than `limit` segments would be pending or no memory is left for them.
template <bool wide, class OnPaint>
FILL_INLINE bool seedFillWith(const Grid& g, int sx, int sy, std::uint8_t blocked,
                              std::size_t limit, OnPaint& onPaint) {
  struct Segment {
    int y, left, right, dy;
  };
  std::vector<Segment> pending;
  pending.reserve(std::min<std::size_t>(limit, 1024));
  auto push = [&](int y, int left, int right, int dy) FILL_INLINE_LAMBDA {
    if (y + dy < 0 || y + dy >= g.height) return true;
    if (pending.size() >= limit) return false;
    pending.push_back({y, left, right, dy});
    return true;
  };

  if (!push(sy, sx, sx, 1) || !push(sy + 1, sx, sx, -1)) return false;
  while (!pending.empty()) {
    const Segment seg = pending.back();
    pending.pop_back();
    const int y = seg.y + seg.dy, dy = seg.dy, x1 = seg.left, x2 = seg.right;
    std::uint8_t* row = g.row(y);

    // Every run of unblocked bytes that meets [x1, x2]; only one through x1 can reach left of
    // the segment, and what it passes there leaks back to the row it came from.
    for (int x = skipBlocked(row, x1, x2, blocked); x <= x2;
         x = skipBlocked(row, x + 1, x2, blocked)) {
      const int left = x == x1 ? paintLeft(row, x1 - 1, blocked) + 1 : x;
      int stop;
#if defined(FILL_AVX2)
      if constexpr (wide) {
        stop = paintRight32(row, x, g.width, blocked);
      } else {
        stop = paintRight16(row, x, g.width, blocked);
      }
#else
      stop = paintRight16(row, x, g.width, blocked);
#endif
      onPaint(y, left, stop - 1);
      if (!push(y, left, stop - 1, dy)) return false;
      if (left < x1 && !push(y, left, x1 - 1, -dy)) return false;
      if (stop > x2 + 1 && !push(y, x2 + 1, stop - 1, -dy)) return false;
      x = stop;
    }
  }
  return true;
}

#if defined(FILL_AVX2)
template <class OnPaint>
__attribute__((target("avx2"))) bool seedFillWide(const Grid& g, int sx, int sy,
                                                  std::uint8_t blocked, std::size_t limit,
                                                  OnPaint& onPaint) {
  return seedFillWith<true>(g, sx, sy, blocked, limit, onPaint);
}
#endif

template <class OnPaint>
bool seedFill(const Grid& g, int sx, int sy, std::uint8_t blocked, std::size_t limit,
              OnPaint onPaint) {
  try {
#if defined(FILL_AVX2)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) return seedFillWide(g, sx, sy, blocked, limit, onPaint);
#endif
    return seedFillWith<false>(g, sx, sy, blocked, limit, onPaint);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

// ---- mode switch and colours ----

void Services::enterGraphicsMode(int mode) {
  const bool small = mode == 7;
  screen_.mode = mode;
  screen_.columns = small ? 40 : 80;
  screen_.rows = small ? 25 : 30;
  screen_.width = small ? 320 : 640;
  screen_.height = small ? 200 : 480;
  screen_.cellHeight = small ? 8 : 16;
  screen_.pixels.assign(static_cast<std::size_t>(screen_.width) * screen_.height, 0);
  screen_.chars.assign(static_cast<std::size_t>(screen_.columns) * screen_.rows, 0);
  screen_.attrs.clear();
  screen_.cursorRow = 1;
  screen_.cursorColumn = 1;

  for (auto& reg : screen_.dac) reg = {0, 0, 0};
  if (small) {
    // Registers 0..7 show DAC 0..7 and 8..15 show DAC 16..23; DAC n carries standard colour
    // (n AND 7) + 8 x (bit 4 of n), the EGA colour the default palette shows for that index, so
    // indices 0..15 look like the 16 standard colours.
    for (int i = 0; i < 16; ++i) screen_.palette[i] = static_cast<std::uint8_t>(i < 8 ? i : i + 8);
    screen_.palette[16] = 0;
    for (int n = 0; n < 64; ++n)
      screen_.dac[n] = pc::egaColour(pc::kDefaultPalette[(n & 7) + 8 * ((n >> 4) & 1)]);
  } else {
    screen_.palette = pc::kDefaultPalette;
    pc::loadEgaDac(screen_.dac);
  }
  screen_.changes.markEverything();
}

void Services::setScreenMode(int mode, Where where) {
  touch();
  if (mode != 7 && mode != 12) raiseExecutionError(5, where);
  if (mode != screen_.mode) enterGraphicsMode(mode);
  textColour_ = 15;
  viewport_ = {0, 0, screen_.width - 1, screen_.height - 1, 0, 0};
  changed();
}

// setColors on a graphics screen; the caller reports the change.
void Services::graphicsSetColors(std::optional<int> foreground, std::optional<int> background) {
  if (foreground) textColour_ = *foreground & 15;
  if (background) {
    paletteRecord_[0] = static_cast<std::uint8_t>(*background & 63);
    paletteRecord_[16] = 0;
    screen_.palette = paletteRecord_;
    screen_.changes.markEverything();
  }
}

void Services::setPaletteEntry(int reg, int colour) {
  touch();
  if (colour == -1) return;
  const int i = reg & 15;
  const auto v = static_cast<std::uint8_t>(colour & 63);
  screen_.palette[i] = paletteRecord_[i] = v;
  if (i == 0) screen_.palette[16] = paletteRecord_[16] = v;
  screen_.changes.markEverything();
  changed();
}

void Services::writePort(int port, int value) {
  touch();
  if (port == 0x3C8) {
    dacWriteIndex_ = value & 255;
    dacComponent_ = 0;
  } else if (port == 0x3C9) {
    dacPending_[dacComponent_] = static_cast<std::uint8_t>(value & 63);
    if (++dacComponent_ == 3) {
      screen_.dac[dacWriteIndex_] = dacPending_;
      dacWriteIndex_ = (dacWriteIndex_ + 1) & 255;
      dacComponent_ = 0;
      screen_.changes.markEverything();
      changed();
    }
  }
}

void Services::setViewport(int x1, int y1, int x2, int y2, bool absolute, Where where) {
  touch();
  if (!graphicsMode()) raiseExecutionError(5, where);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2 || x1 < 0 || y1 < 0 || x2 >= screen_.width || y2 >= screen_.height)
    raiseExecutionError(5, where);
  viewport_ = {x1, y1, x2, y2, absolute ? 0 : x1, absolute ? 0 : y1};
}

// ---- console cells ----
// The console calls these and reports the change itself.

void Services::graphicsWriteCell(int row, int column, std::uint8_t ch) {
  const int h = screen_.cellHeight;
  const std::uint8_t* glyph = h == 8 ? pc::kGlyphs8x8[ch] : pc::kGlyphs8x16[ch];
  const auto ink = static_cast<std::uint8_t>(textColour_);
  std::uint8_t* p = screen_.pixels.data() +
                    static_cast<std::size_t>(h * (row - 1)) * screen_.width + 8 * (column - 1);
  for (int line = 0; line < h; ++line, p += screen_.width) {
    const std::uint8_t bits = glyph[line];
    for (int b = 0; b < 8; ++b) p[b] = (bits & (0x80 >> b)) ? ink : 0;
  }
  screen_.changes.add({8 * (column - 1), h * (row - 1), 8, h});
  screen_.chars[static_cast<std::size_t>(row - 1) * screen_.columns + (column - 1)] = ch;
}

void Services::graphicsScroll() {
  const std::size_t rowBytes = static_cast<std::size_t>(screen_.cellHeight) * screen_.width;
  const int windowRows = screen_.rows - 1;
  std::uint8_t* pixels = screen_.pixels.data();
  std::memmove(pixels, pixels + rowBytes, rowBytes * (windowRows - 1));
  std::memset(pixels + rowBytes * (windowRows - 1), 0, rowBytes);
  const std::size_t cols = screen_.columns;
  std::uint8_t* chars = screen_.chars.data();
  std::memmove(chars, chars + cols, cols * (windowRows - 1));
  std::memset(chars + cols * (windowRows - 1), 0, cols);
  screen_.changes.add({0, 0, screen_.width, screen_.cellHeight * windowRows});
}

void Services::graphicsClear() {
  const int w = viewport_.x2 - viewport_.x1 + 1;
  for (int y = viewport_.y1; y <= viewport_.y2; ++y)
    std::memset(&screen_.pixels[static_cast<std::size_t>(y) * screen_.width + viewport_.x1], 0, w);
  std::fill(screen_.chars.begin(), screen_.chars.end(), 0);
  screen_.changes.add({viewport_.x1, viewport_.y1, w, viewport_.y2 - viewport_.y1 + 1});
}

// ---- drawing ----

bool Services::toPixel(double x, double y, int& px, int& py) const {
  int rx, ry;
  if (!roundCoordinate(x, rx) || !roundCoordinate(y, ry)) return false;
  px = rx + viewport_.originX;
  py = ry + viewport_.originY;
  return px >= viewport_.x1 && px <= viewport_.x2 && py >= viewport_.y1 && py <= viewport_.y2;
}

void Services::drawCircle(double x, double y, double radius, int colour,
                          std::optional<double> aspect, Where where) {
  touch();
  if (!graphicsMode()) raiseExecutionError(5, where);
  int cx, cy;
  if (!roundCoordinate(x, cx) || !roundCoordinate(y, cy)) return;  // far outside: nothing shows
  cx += viewport_.originX;
  cy += viewport_.originY;

  const double a = aspect ? *aspect : (screen_.mode == 7 ? kMode7Aspect : 1.0);
  int rx, ry;
  const bool flat = a < 1;
  if (!roundCoordinate(flat ? radius : radius / a, rx) ||
      !roundCoordinate(flat ? radius * a : radius, ry) || rx < 0 || ry < 0)
    return;
  if (rx == 0) rx = 1;
  if (ry == 0) ry = 1;

  const std::int64_t A = rx, B = ry, M = std::max(A, B);
  const std::int64_t K = 100 * M * M;
  if (K > 0xFFFFFFFFll) return;

  const auto ink = static_cast<std::uint8_t>(colour & 15);
  const Viewport v = viewport_;
  std::uint8_t* pixels = screen_.pixels.data();
  const int width = screen_.width;
  auto plot = [&](std::int64_t px, std::int64_t py) {
    if (px >= v.x1 && px <= v.x2 && py >= v.y1 && py <= v.y2) pixels[py * width + px] = ink;
  };
  auto plot4 = [&](std::int64_t dx, std::int64_t dy) {
    plot(cx + dx, cy + dy);
    plot(cx + dx, cy - dy);
    plot(cx - dx, cy - dy);
    plot(cx - dx, cy + dy);
  };

  const std::int64_t P = K / A / A, Q = K / B / B;
  std::int64_t px = 0, py = B, E = Q * B * B - K, S = 0, T = 2 * Q * B;
  do {
    plot4(px, py);
    if (2 * E + 2 * (S + P) >= T - Q) {
      E -= T - Q;
      T -= 2 * Q;
      --py;
    }
    E += S + P;
    S += 2 * P;
    ++px;
  } while (S < T);
  do {
    plot4(px, py);
    if ((S + P) / 2 + E <= T - Q) {
      E += S + P;
      S += 2 * P;
      ++px;
    }
    E -= T - Q;
    T -= 2 * Q;
    --py;
  } while (py >= 0);
  // Every plot lay within px columns and B rows of the centre (px only grew).
  const std::int64_t left = std::max<std::int64_t>(cx - px, v.x1);
  const std::int64_t right = std::min<std::int64_t>(cx + px, v.x2);
  const std::int64_t top = std::max<std::int64_t>(cy - B, v.y1);
  const std::int64_t bottom = std::min<std::int64_t>(cy + B, v.y2);
  if (left <= right && top <= bottom)
    screen_.changes.add({static_cast<int>(left), static_cast<int>(top),
                         static_cast<int>(right - left + 1), static_cast<int>(bottom - top + 1)});
  changed();
}

void Services::drawLine(double x1, double y1, double x2, double y2, int colour, LineShape,
                        Where where) {
  touch();
  if (!graphicsMode()) raiseExecutionError(5, where);
  // A corner beyond 16 bits lies outside every viewport: keep it just beyond that range, so the
  // box still covers what lies between its corners.
  auto corner = [](double value, int origin, int& out) {
    if (std::isnan(value)) return false;
    if (!roundCoordinate(value, out)) out = value < 0 ? -32769 : 32768;
    out += origin;
    return true;
  };
  int ax, ay, bx, by;
  if (!corner(x1, viewport_.originX, ax) || !corner(y1, viewport_.originY, ay) ||
      !corner(x2, viewport_.originX, bx) || !corner(y2, viewport_.originY, by))
    return;
  const int left = std::max(std::min(ax, bx), viewport_.x1);
  const int right = std::min(std::max(ax, bx), viewport_.x2);
  const int top = std::max(std::min(ay, by), viewport_.y1);
  const int bottom = std::min(std::max(ay, by), viewport_.y2);
  if (left > right || top > bottom) return;
  const auto ink = static_cast<std::uint8_t>(colour & 15);
  for (int y = top; y <= bottom; ++y)
    std::memset(&screen_.pixels[static_cast<std::size_t>(y) * screen_.width + left], ink,
                right - left + 1);
  screen_.changes.add({left, top, right - left + 1, bottom - top + 1});
  changed();
}

void Services::setPixel(double x, double y, int colour, Where where) {
  touch();
  if (!graphicsMode()) raiseExecutionError(5, where);
  int px, py;
  if (!toPixel(x, y, px, py)) return;
  screen_.pixels[static_cast<std::size_t>(py) * screen_.width + px] =
      static_cast<std::uint8_t>(colour & 15);
  screen_.changes.add({px, py, 1, 1});
  changed();
}

int Services::pixelColor(double x, double y, Where where) {
  touch();
  if (!graphicsMode()) raiseExecutionError(5, where);
  int px, py;
  if (!toPixel(x, y, px, py)) return -1;
  return screen_.pixels[static_cast<std::size_t>(py) * screen_.width + px];
}

void Services::fillRegion(double x, double y, int paint, int border, Where where) {
  touch();
  if (!graphicsMode()) raiseExecutionError(5, where);
  const auto ink = static_cast<std::uint8_t>(paint & 15);
  const auto wall = static_cast<std::uint8_t>(border & 15);
  int px, py;
  if (!toPixel(x, y, px, py)) return;
  const std::size_t width = screen_.width;
  if (screen_.pixels[py * width + px] == wall) return;

  const Viewport v = viewport_;
  Grid frame{screen_.pixels.data() + v.y1 * width + v.x1, static_cast<int>(width), v.x2 - v.x1 + 1,
             v.y2 - v.y1 + 1};
  const int sx = px - v.x1, sy = py - v.y1;
  // The bounds of what was painted, in viewport coordinates.
  int paintedLeft = frame.width, paintedRight = -1, paintedTop = frame.height, paintedBottom = -1;
  auto note = [&](int row, int left, int right) {
    paintedLeft = std::min(paintedLeft, left);
    paintedRight = std::max(paintedRight, right);
    paintedTop = std::min(paintedTop, row);
    paintedBottom = std::max(paintedBottom, row);
  };
  bool done;
  if (ink == wall) {
    // Painted pixels become border pixels: the frame buffer itself tells what is left.
    done = seedFill(frame, sx, sy, wall, fillLimit_, note);
  } else {
    // A mask of the viewport marks border pixels and painted runs.
    std::vector<std::uint8_t> mask;
    try {
      mask.resize(static_cast<std::size_t>(frame.width) * frame.height);
    } catch (const std::bad_alloc&) {
      raiseExecutionError(201, where);
    }
    for (int row = 0; row < frame.height; ++row) {
      const std::uint8_t* src = frame.row(row);
      std::uint8_t* dst = mask.data() + static_cast<std::size_t>(row) * frame.width;
      for (int i = 0; i < frame.width; ++i) dst[i] = src[i] == wall;
    }
    Grid marks{mask.data(), frame.width, frame.width, frame.height};
    done = seedFill(marks, sx, sy, 1, fillLimit_, [&](int row, int left, int right) {
      std::memset(frame.row(row) + left, ink, right - left + 1);
      note(row, left, right);
    });
  }
  if (paintedRight >= 0)
    screen_.changes.add({v.x1 + paintedLeft, v.y1 + paintedTop, paintedRight - paintedLeft + 1,
                         paintedBottom - paintedTop + 1});
  changed();
  if (!done) raiseExecutionError(201, where);
}

}  // namespace svc
