// Flood fill: the 4-connected region around a point, up to a border colour, painted.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "pc/cpu_features.h"
#include "services/cost.h"
#include "services/graphics.h"

namespace svc::detail {

namespace {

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
// (the blocked byte's index, or end). Each helper goes 16 bytes at a time with `vectors`.
template <bool vectors>
FILL_INLINE int paintRight16(std::uint8_t* row, int x, int end, std::uint8_t blocked) {
#if defined(__SSE2__)
  if constexpr (vectors) {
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
  return paintRight16<true>(row, x, end, blocked);
}
#endif

// Paints row[x], row[x-1], ... down to the first blocked byte or the start; returns where it
// stopped (the blocked byte's index, or -1).
template <bool vectors>
FILL_INLINE int paintLeft(std::uint8_t* row, int x, std::uint8_t blocked) {
#if defined(__SSE2__)
  if constexpr (vectors) {
    const __m128i wall = _mm_set1_epi8(static_cast<char>(blocked));
    for (; x >= 15; x -= 16) {
      if (int m = blockedMask(row + x - 15, wall)) {
        const int stop = x - 15 + (31 - std::countl_zero(static_cast<unsigned>(m)));
        std::memset(row + stop + 1, blocked, x - stop);
        return stop;
      }
      _mm_storeu_si128(at16(row, x - 15), wall);
    }
  }
#endif
  for (; x >= 0 && row[x] != blocked; --x) row[x] = blocked;
  return x;
}

// The first index in [x, last] that is not blocked, else last + 1.
template <bool vectors>
FILL_INLINE int skipBlocked(const std::uint8_t* row, int x, int last, std::uint8_t blocked) {
#if defined(__SSE2__)
  if constexpr (vectors) {
    const __m128i wall = _mm_set1_epi8(static_cast<char>(blocked));
    for (; x + 16 <= last + 1; x += 16) {
      if (int m = blockedMask(row + x, wall) ^ 0xFFFF)
        return x + std::countr_zero(static_cast<unsigned>(m));
    }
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
template <pc::Simd level, class OnPaint>
FILL_INLINE bool seedFillWith(const Grid& g, int sx, int sy, std::uint8_t blocked,
                              std::size_t limit, OnPaint& onPaint) {
  constexpr bool vectors = level >= pc::Simd::sse2;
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
    for (int x = skipBlocked<vectors>(row, x1, x2, blocked); x <= x2;
         x = skipBlocked<vectors>(row, x + 1, x2, blocked)) {
      const int left = x == x1 ? paintLeft<vectors>(row, x1 - 1, blocked) + 1 : x;
      int stop;
#if defined(FILL_AVX2)
      if constexpr (level >= pc::Simd::avx2) {
        stop = paintRight32(row, x, g.width, blocked);
      } else {
        stop = paintRight16<vectors>(row, x, g.width, blocked);
      }
#else
      stop = paintRight16<vectors>(row, x, g.width, blocked);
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
  return seedFillWith<pc::Simd::avx2>(g, sx, sy, blocked, limit, onPaint);
}
#endif

template <class OnPaint>
bool seedFill(const Grid& g, int sx, int sy, std::uint8_t blocked, std::size_t limit,
              OnPaint onPaint) {
  try {
    const pc::Simd simd = pc::cpuFeatures();
#if defined(FILL_AVX2)
    if (simd >= pc::Simd::avx2) return seedFillWide(g, sx, sy, blocked, limit, onPaint);
#endif
    if (simd >= pc::Simd::sse2)
      return seedFillWith<pc::Simd::sse2>(g, sx, sy, blocked, limit, onPaint);
    return seedFillWith<pc::Simd::off>(g, sx, sy, blocked, limit, onPaint);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

void Graphics::fillRegion(double x, double y, int paint, int border, Where where) {
  m_.busy(kPeriodCosts.call);
  const std::uint8_t ink = this->ink(paint);
  const std::uint8_t wall = this->ink(border);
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
  std::int64_t spans = 0, painted = 0;
  auto note = [&](int row, int left, int right) {
    ++spans;
    painted += right - left + 1;
    paintedLeft = std::min(paintedLeft, left);
    paintedRight = std::max(paintedRight, right);
    paintedTop = std::min(paintedTop, row);
    paintedBottom = std::max(paintedBottom, row);
  };
  bool done;
  if (ink == wall) {
    // Painted pixels become border pixels: the frame buffer itself tells what is left.
    done = seedFill(frame, sx, sy, wall, fillLimit, note);
  } else {
    // A mask of the viewport marks border pixels and painted runs.
    std::vector<std::uint8_t> mask;
    try {
      mask.resize(static_cast<std::size_t>(frame.width) * frame.height);
    } catch (const std::bad_alloc&) {
      fail(201, where);
    }
    for (int row = 0; row < frame.height; ++row) {
      const std::uint8_t* src = frame.row(row);
      std::uint8_t* dst = mask.data() + static_cast<std::size_t>(row) * frame.width;
      for (int i = 0; i < frame.width; ++i) dst[i] = src[i] == wall;
    }
    Grid marks{mask.data(), frame.width, frame.width, frame.height};
    done = seedFill(marks, sx, sy, 1, fillLimit, [&](int row, int left, int right) {
      std::memset(frame.row(row) + left, ink, right - left + 1);
      note(row, left, right);
    });
  }
  if (paintedRight >= 0)
    m_.changed({v.x1 + paintedLeft, v.y1 + paintedTop, paintedRight - paintedLeft + 1,
                paintedBottom - paintedTop + 1});
  m_.markShowDue();
  m_.busy(kPeriodCosts.spanRow * static_cast<double>(spans) +
          kPeriodCosts.fillPixel * static_cast<double>(painted));
  if (!done) fail(201, where);
}

}  // namespace svc::detail
