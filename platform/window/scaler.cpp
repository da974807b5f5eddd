#include "platform/window/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::window {

namespace {

// Output row = a and b blended with b's share `weight` (1..255), as blend() does per pixel.
void blendRow(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight,
              std::uint32_t* out, int n) {
  int x = 0;
#if defined(__SSE2__)
  // Each channel in a 16-bit lane: a x keep + b x weight is below 65536, so the lanes are exact.
  const __m128i keep16 = _mm_set1_epi16(static_cast<short>(256 - weight));
  const __m128i weight16 = _mm_set1_epi16(static_cast<short>(weight));
  const __m128i zero = _mm_setzero_si128();
  for (; x + 4 <= n; x += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    __m128i result = va;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(va, vb)) != 0xFFFF) {
      const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), keep16),
                                       _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), weight16));
      const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), keep16),
                                       _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), weight16));
      result = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), result);
  }
#endif
  for (; x < n; ++x) out[x] = blend(a[x], b[x], weight);
}

}  // namespace

std::vector<Tap> axisTaps(int destLength, int pictureLength, int zoom) {
  std::vector<Tap> taps(std::max(0, destLength));
  const int zoomed = pictureLength * zoom;
  for (int i = 0; i < destLength; ++i) {
    Tap& t = taps[i];
    if (destLength == zoomed) {  // whole factor: every output pixel is one picture pixel
      t.first = t.second = i / zoom;
      continue;
    }
    // The output pixel's centre in the enlarged picture, between two of its pixel centres.
    double at = (i + 0.5) * zoomed / destLength - 0.5;
    int left = static_cast<int>(std::floor(at));
    double fraction = at - left;
    if (left < 0) left = 0, fraction = 0;
    if (left >= zoomed - 1) left = zoomed - 1, fraction = 0;
    t.first = left / zoom;
    t.second = std::min(left + 1, zoomed - 1) / zoom;
    t.weight = t.first == t.second ? 0 : static_cast<std::uint32_t>(std::lround(fraction * 256));
    if (t.weight == 0) t.second = t.first;
    if (t.weight == 256) t.first = t.second, t.weight = 0;
  }
  return taps;
}

std::vector<std::pair<int, int>> Scaler::reach(const std::vector<Tap>& taps, int pictureLength) {
  std::vector<std::pair<int, int>> reach(std::max(0, pictureLength), {0, 0});
  std::vector<char> seen(reach.size(), 0);
  for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
    for (int p : {taps[i].first, taps[i].second}) {
      if (p < 0 || p >= pictureLength) continue;
      if (!seen[p]) reach[p] = {i, i + 1}, seen[p] = 1;
      reach[p].first = std::min(reach[p].first, i);
      reach[p].second = std::max(reach[p].second, i + 1);
    }
  }
  // A picture pixel no output pixel shows (a picture larger than its place) reaches where its
  // neighbours do, so that areas stay contiguous.
  for (int p = 1; p < pictureLength; ++p) {
    if (!seen[p]) reach[p] = {reach[p - 1].second, reach[p - 1].second};
  }
  return reach;
}

bool Scaler::configure(const Layout& layout, int pictureWidth, int pictureHeight) {
  if (layout.dest == layout_.dest && layout.zoom == layout_.zoom && pictureWidth == pictureWidth_ &&
      pictureHeight == pictureHeight_ && !columns_.empty())
    return false;
  layout_ = layout;
  pictureWidth_ = pictureWidth;
  pictureHeight_ = pictureHeight;
  columns_ = axisTaps(layout.dest.w, pictureWidth, layout.zoom);
  rows_ = axisTaps(layout.dest.h, pictureHeight, layout.zoom);
  columnReach_ = reach(columns_, pictureWidth);
  rowReach_ = reach(rows_, pictureHeight);
  sharpColumns_ = layout.dest.w == pictureWidth * layout.zoom;
  wide_.assign(static_cast<std::size_t>(std::max(0, pictureHeight)) * std::max(0, layout.dest.w),
               0);
  return true;
}

Rect Scaler::compose(const std::uint8_t* indices, const std::uint32_t* colours, const Rect& area,
                     std::uint32_t* out, std::size_t pitch) {
  const int width = layout_.dest.w;
  if (width <= 0 || columns_.empty() || rows_.empty()) return {};
  const int x0 = std::clamp(area.x, 0, pictureWidth_), y0 = std::clamp(area.y, 0, pictureHeight_);
  const int x1 = std::clamp(area.x + area.w, x0, pictureWidth_);
  const int y1 = std::clamp(area.y + area.h, y0, pictureHeight_);
  if (x0 == x1 || y0 == y1) return {};
  const int outX0 = columnReach_[x0].first, outX1 = columnReach_[x1 - 1].second;
  const int outY0 = rowReach_[y0].first, outY1 = rowReach_[y1 - 1].second;
  if (outX0 >= outX1 || outY0 >= outY1) return {};
  const int span = outX1 - outX0;

  // The changed picture rows, widened over the output columns they reach.
  for (int row = y0; row < y1; ++row) {
    const std::uint8_t* in = indices + static_cast<std::size_t>(row) * pictureWidth_;
    std::uint32_t* line = wide_.data() + static_cast<std::size_t>(row) * width;
    if (sharpColumns_ && layout_.zoom == 1) {
      for (int x = outX0; x < outX1; ++x) line[x] = colours[in[x] & 15];
    } else if (sharpColumns_) {
      const int zoom = layout_.zoom;
      for (int x = outX0; x < outX1;) {
        const std::uint32_t c = colours[in[x / zoom] & 15];
        const int end = std::min(outX1, (x / zoom + 1) * zoom);
        for (; x < end; ++x) line[x] = c;
      }
    } else {
      for (int x = outX0; x < outX1; ++x) {
        const Tap& t = columns_[x];
        line[x] = blend(colours[in[t.first] & 15], colours[in[t.second] & 15], t.weight);
      }
    }
  }
  // The output rows that show them, each one picture row or the blend of two neighbours.
  for (int y = outY0; y < outY1; ++y) {
    const Tap& t = rows_[y];
    std::uint32_t* line = out + static_cast<std::size_t>(y) * pitch + outX0;
    const std::uint32_t* a = wide_.data() + static_cast<std::size_t>(t.first) * width + outX0;
    if (t.weight == 0) {
      std::memcpy(line, a, span * sizeof(std::uint32_t));
    } else {
      const std::uint32_t* b = wide_.data() + static_cast<std::size_t>(t.second) * width + outX0;
      blendRow(a, b, t.weight, line, span);
    }
  }
  return {outX0, outY0, span, outY1 - outY0};
}

}  // namespace platform::window
