#include "platform/window/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "pc/cpu_features.h"
#include "pc/render.h"

namespace platform::window {

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SCALER_SIMD 1
#endif

void widenPlain(const std::uint8_t* in, int n, const std::uint32_t* colours, std::uint32_t* out,
                std::uint8_t mask = 15) {
  for (int i = 0; i < n; ++i) out[i] = colours[in[i] & mask];
}

// Output row = a and b blended with b's share `weight` (even, 2..254), as blend() does.
void blendPlain(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight,
                std::uint32_t* out, int n) {
  for (int x = 0; x < n; ++x) out[x] = blend(a[x], b[x], weight);
}

#if SCALER_SIMD
// The 16-entry tables of one colour byte each (see pc::lookup16Ssse3), in both 16-byte halves.
struct ColourTables {
  __m256i byte[4];
};

__attribute__((target("avx2"), always_inline)) inline ColourTables colourTables(
    const std::uint8_t (*bytes)[16]) {
  const auto* rows = reinterpret_cast<const __m128i*>(bytes);
  ColourTables t;
  for (int k = 0; k < 4; ++k) t.byte[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(rows + k));
  return t;
}

// 32 colour indices at `in` (their low four bits) arranged for the 32-pixel loops. Shuffles
// and interleaves work within each 16-byte half, so the indices are arranged (four pixels per
// 32-bit lane, lanes 0 2 4 6 1 3 5 7) such that each 32-byte store takes eight neighbouring
// pixels.
__attribute__((target("avx2"), always_inline)) inline __m256i arranged32(const std::uint8_t* in) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  return _mm256_permutevar8x32_epi32(_mm256_and_si256(v, _mm256_set1_epi8(15)),
                                     _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}

// pc::lookup16Ssse3's 32 pixels at a time, the indices arranged by arranged32.
__attribute__((target("avx2"))) void widenShuffled32(const std::uint8_t* in, int n,
                                                     const std::uint8_t (*bytes)[16],
                                                     const std::uint32_t* colours,
                                                     std::uint32_t* out) {
  const ColourTables t = colourTables(bytes);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i index = arranged32(in + i);
    const __m256i c0 = _mm256_shuffle_epi8(t.byte[0], index),
                  c1 = _mm256_shuffle_epi8(t.byte[1], index),
                  c2 = _mm256_shuffle_epi8(t.byte[2], index),
                  c3 = _mm256_shuffle_epi8(t.byte[3], index);
    const __m256i lo01 = _mm256_unpacklo_epi8(c0, c1), hi01 = _mm256_unpackhi_epi8(c0, c1);
    const __m256i lo23 = _mm256_unpacklo_epi8(c2, c3), hi23 = _mm256_unpackhi_epi8(c2, c3);
    auto* to = reinterpret_cast<__m256i*>(out + i);
    _mm256_storeu_si256(to, _mm256_unpacklo_epi16(lo01, lo23));
    _mm256_storeu_si256(to + 1, _mm256_unpackhi_epi16(lo01, lo23));
    _mm256_storeu_si256(to + 2, _mm256_unpacklo_epi16(hi01, hi23));
    _mm256_storeu_si256(to + 3, _mm256_unpackhi_epi16(hi01, hi23));
  }
  _mm256_zeroupper();  // the rest in 16-byte instructions, which would wait on the upper halves
  pc::lookup16Ssse3(in + i, n - i, bytes, colours, out + i);
}

// With even weights, a x (256 - w) + b x w over 256 is a x (128 - w/2) + b x w/2 over 128: each
// byte pair of a and b times the two weights, summed by one multiply-add into 16 bits. Equal
// pixels come out unchanged (a x 128 over 128), so no test for them, which mispredicts often.
__attribute__((target("avx2"))) void blendAvx2(const std::uint32_t* a, const std::uint32_t* b,
                                               std::uint32_t weight, std::uint32_t* out, int n) {
  const std::uint16_t pair = static_cast<std::uint16_t>((128 - weight / 2) | (weight / 2) << 8);
  const __m256i weights = _mm256_set1_epi16(static_cast<short>(pair));
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
    const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(va, vb), weights);
    const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(va, vb), weights);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_packus_epi16(_mm256_srli_epi16(lo, 7), _mm256_srli_epi16(hi, 7)));
  }
  blendPlain(a + x, b + x, weight, out + x, n - x);
}

// blendAvx2 four pixels at a time.
__attribute__((target("ssse3"))) void blendSsse3(const std::uint32_t* a, const std::uint32_t* b,
                                                 std::uint32_t weight, std::uint32_t* out, int n) {
  const std::uint16_t pair = static_cast<std::uint16_t>((128 - weight / 2) | (weight / 2) << 8);
  const __m128i weights = _mm_set1_epi16(static_cast<short>(pair));
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i lo = _mm_maddubs_epi16(_mm_unpacklo_epi8(va, vb), weights);
    const __m128i hi = _mm_maddubs_epi16(_mm_unpackhi_epi8(va, vb), weights);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_packus_epi16(_mm_srli_epi16(lo, 7), _mm_srli_epi16(hi, 7)));
  }
  blendPlain(a + x, b + x, weight, out + x, n - x);
}

// Sixteen blended pixels from the interleaved index pairs of two rows: each colour byte looked
// up for both rows at once and summed by the multiply-add of blendAvx2, the four sums over 128
// then joined into pixels (shifted down by 7 for a low byte, up by 1 for a high one). With
// `sharedTop` the top byte is the same in all 16 colours (the alpha or padding byte of the
// usual pixel formats) and is taken as it is from `top`.
template <bool sharedTop>
__attribute__((target("avx2"), always_inline)) inline void blendPairs16(__m256i pairs,
                                                                        const ColourTables& t,
                                                                        __m256i weights,
                                                                        __m256i top, __m256i* to) {
  const __m256i highBytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
  const __m256i down7 = _mm256_set1_epi16(512);  // x * 512 / 65536: x shifted down by 7
  const __m256i c0 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(t.byte[0], pairs), weights);
  const __m256i c1 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(t.byte[1], pairs), weights);
  const __m256i c2 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(t.byte[2], pairs), weights);
  const __m256i c01 =
      _mm256_blendv_epi8(_mm256_mulhi_epu16(c0, down7), _mm256_add_epi16(c1, c1), highBytes);
  __m256i c23;
  if constexpr (sharedTop) {
    c23 = _mm256_or_si256(_mm256_mulhi_epu16(c2, down7), top);
  } else {
    const __m256i c3 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(t.byte[3], pairs), weights);
    c23 = _mm256_blendv_epi8(_mm256_mulhi_epu16(c2, down7), _mm256_add_epi16(c3, c3), highBytes);
  }
  _mm256_storeu_si256(to, _mm256_unpacklo_epi16(c01, c23));
  _mm256_storeu_si256(to + 1, _mm256_unpackhi_epi16(c01, c23));
}

// The colour indices of a picture row arranged by arranged32, for blendIndices32. Returns the
// indices done, a multiple of 32.
__attribute__((target("avx2"))) int arrangeIndices32(const std::uint8_t* in, int n,
                                                     std::uint8_t* out) {
  int i = 0;
  for (; i + 32 <= n; i += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), arranged32(in + i));
  _mm256_zeroupper();
  return i;
}

// An output row blending two picture rows shown at their own width, made from their arranged
// indices without widening either row first: each store takes eight neighbouring pixels.
// Returns the pixels done, a multiple of 32.
template <bool sharedTop>
__attribute__((target("avx2"))) int blendIndices32(const std::uint8_t* a, const std::uint8_t* b,
                                                   int n, const std::uint8_t (*bytes)[16],
                                                   std::uint32_t weight, std::uint32_t* out) {
  const ColourTables tables = colourTables(bytes);
  const std::uint16_t pair = static_cast<std::uint16_t>((128 - weight / 2) | (weight / 2) << 8);
  const __m256i weights = _mm256_set1_epi16(static_cast<short>(pair));
  const __m256i top = _mm256_set1_epi16(static_cast<short>(bytes[3][0] << 8));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i ia = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i ib = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    auto* to = reinterpret_cast<__m256i*>(out + i);
    blendPairs16<sharedTop>(_mm256_unpacklo_epi8(ia, ib), tables, weights, top, to);
    blendPairs16<sharedTop>(_mm256_unpackhi_epi8(ia, ib), tables, weights, top, to + 2);
  }
  _mm256_zeroupper();
  return i;
}

#endif

// Each of n pixels repeated `zoom` times.
void repeatPixels(const std::uint32_t* in, int n, int zoom, [[maybe_unused]] pc::Simd simd,
                  std::uint32_t* out) {
  int i = 0;
#if SCALER_SIMD
  const bool vectors = simd >= pc::Simd::sse2;
  if (vectors && zoom == 2) {
    for (; i + 4 <= n; i += 4, out += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(v, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi32(v, v));
    }
  } else if (vectors && zoom == 4) {
    for (; i < n; ++i, out += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi32(static_cast<int>(in[i])));
  }
#endif
  for (; i < n; ++i)
    for (int k = 0; k < zoom; ++k) *out++ = in[i];
}

void blendRow(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight,
              [[maybe_unused]] pc::Simd simd, std::uint32_t* out, int n) {
#if SCALER_SIMD
  if (weight % 2 == 0) {
    if (simd >= pc::Simd::avx2) return blendAvx2(a, b, weight, out, n);
    if (simd >= pc::Simd::ssse3) return blendSsse3(a, b, weight, out, n);
  }
#endif
  blendPlain(a, b, weight, out, n);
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
    // Even weights (1/128 steps), which the vector blend computes exactly.
    t.weight =
        t.first == t.second ? 0 : 2 * static_cast<std::uint32_t>(std::lround(fraction * 128));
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
  sharpRows_ = layout.dest.h == pictureHeight * layout.zoom;
  wide_.assign(sharpRows_ ? 0 : 2 * static_cast<std::size_t>(std::max(0, layout.dest.w)), 0);
  arranged_.assign(sharpRows_ ? 0 : 2 * static_cast<std::size_t>(std::max(0, layout.dest.w)), 0);
  return true;
}

// One compose call: the picture and its colours, the changed picture rows and the output
// pixels they reach.
struct Scaler::Pass {
  const std::uint8_t* indices;
  const std::uint32_t* colours;
  pc::Simd simd;
  int y0, y1;         // picture rows
  int outX0, outX1;   // output columns
  int outY0, outY1;   // output rows
  int span;           // outX1 - outX0
  std::uint8_t mask;  // of an index: 15, or 255 with 256 colours (which the shuffles cannot take)
#if SCALER_SIMD
  std::uint8_t bytes[4][16];  // byte k of each colour, for the shuffles
  bool sharedTop;             // every colour has the same top byte
#endif
  const std::uint8_t* row(int y, int pictureWidth) const {
    return indices + static_cast<std::size_t>(y) * pictureWidth;
  }
};

Rect Scaler::compose(const std::uint8_t* indices, const std::uint32_t* colours, const Rect& area,
                     std::uint32_t* out, std::size_t pitch, int colourCount) {
  if (layout_.dest.w <= 0 || columns_.empty() || rows_.empty()) return {};
  const int x0 = std::clamp(area.x, 0, pictureWidth_), y0 = std::clamp(area.y, 0, pictureHeight_);
  const int x1 = std::clamp(area.x + area.w, x0, pictureWidth_);
  const int y1 = std::clamp(area.y + area.h, y0, pictureHeight_);
  if (x0 == x1 || y0 == y1) return {};
  Pass pass{};
  pass.indices = indices;
  pass.colours = colours;
  pass.simd = pc::cpuFeatures();
  pass.mask = colourCount > 16 ? 255 : 15;
  pass.y0 = y0;
  pass.y1 = y1;
  pass.outX0 = columnReach_[x0].first;
  pass.outX1 = columnReach_[x1 - 1].second;
  pass.outY0 = rowReach_[y0].first;
  pass.outY1 = rowReach_[y1 - 1].second;
  if (pass.outX0 >= pass.outX1 || pass.outY0 >= pass.outY1) return {};
  pass.span = pass.outX1 - pass.outX0;
#if SCALER_SIMD
  for (int c = 0; c < 16; ++c)
    for (int k = 0; k < 4; ++k) pass.bytes[k][c] = static_cast<std::uint8_t>(colours[c] >> (8 * k));
  pass.sharedTop = std::all_of(pass.bytes[3], pass.bytes[3] + 16,
                               [&](std::uint8_t v) { return v == pass.bytes[3][0]; });
#endif
  if (sharpRows_) {
    composeSharpRows(pass, out, pitch);
  } else {
    composeStretchedRows(pass, out, pitch);
  }
  return {pass.outX0, pass.outY0, pass.span, pass.outY1 - pass.outY0};
}

void Scaler::widenRun(const Pass& pass, const std::uint8_t* in, int n, std::uint32_t* to) {
#if SCALER_SIMD
  const bool shuffles = pass.mask == 15;
  if (shuffles && pass.simd >= pc::Simd::avx2)
    return widenShuffled32(in, n, pass.bytes, pass.colours, to);
  if (shuffles && pass.simd >= pc::Simd::ssse3)
    return pc::lookup16Ssse3(in, n, pass.bytes, pass.colours, to);
#endif
  widenPlain(in, n, pass.colours, to, pass.mask);
}

void Scaler::widenRow(const Pass& pass, int row, std::uint32_t* line) {
  const std::uint8_t* in = pass.row(row, pictureWidth_);
  const int zoom = layout_.zoom;
  if (sharpColumns_ && zoom == 1) {
    widenRun(pass, in + pass.outX0, pass.span, line + pass.outX0);
  } else if (sharpColumns_) {
    // Whole factor: each picture pixel repeated; outX0 and outX1 are multiples of the zoom.
    const int first = pass.outX0 / zoom, n = pass.span / zoom;
    narrow_.resize(std::max<std::size_t>(narrow_.size(), n));
    widenRun(pass, in + first, n, narrow_.data());
    repeatPixels(narrow_.data(), n, zoom, pass.simd, line + pass.outX0);
  } else {
    for (int x = pass.outX0; x < pass.outX1; ++x) {
      const Tap& t = columns_[x];
      line[x] = blend(pass.colours[in[t.first] & pass.mask], pass.colours[in[t.second] & pass.mask],
                      t.weight);
    }
  }
}

void Scaler::composeSharpRows(const Pass& pass, std::uint32_t* out, std::size_t pitch) {
  // No stretch between rows: each picture row goes straight to its output rows.
  const int zoom = layout_.zoom;
  for (int row = pass.y0; row < pass.y1; ++row) {
    std::uint32_t* first = out + static_cast<std::size_t>(row) * zoom * pitch;
    widenRow(pass, row, first);
    for (int k = 1; k < zoom; ++k) {
      std::memcpy(first + k * pitch + pass.outX0, first + pass.outX0,
                  pass.span * sizeof(std::uint32_t));
    }
  }
}

void Scaler::composeStretchedRows(const Pass& pass, std::uint32_t* out, std::size_t pitch) {
  // Each output row is one picture row or the blend of two neighbours, taken from the last two
  // picture rows widened: the rows go by in order, so each is widened once and stays in cache.
  const std::size_t width = layout_.dest.w;
  int held[2] = {-1, -1};
  auto widened = [&](int row) -> const std::uint32_t* {
    std::uint32_t* line = wide_.data() + static_cast<std::size_t>(row & 1) * width;
    if (held[row & 1] != row) widenRow(pass, row, line), held[row & 1] = row;
    return line + pass.outX0;
  };
#if SCALER_SIMD
  // At the picture's own width a blended row is made from the two rows' indices directly.
  const bool fromIndices = pass.simd >= pc::Simd::avx2 && pass.mask == 15 && sharpColumns_ &&
                           layout_.zoom == 1 && pass.span >= 32;
  int arranged[2] = {-1, -1};
#endif
  for (int y = pass.outY0; y < pass.outY1; ++y) {
    const Tap& t = rows_[y];
    std::uint32_t* line = out + static_cast<std::size_t>(y) * pitch + pass.outX0;
#if SCALER_SIMD
    if (fromIndices && t.weight != 0 && t.weight % 2 == 0) {
      blendFromIndices(pass, t, arranged, line);
      continue;
    }
#endif
    const std::uint32_t* a = widened(t.first);
    if (t.weight == 0) {
      std::memcpy(line, a, pass.span * sizeof(std::uint32_t));
    } else {
      blendRow(a, widened(t.second), t.weight, pass.simd, line, pass.span);
    }
  }
}

#if SCALER_SIMD
void Scaler::blendFromIndices(const Pass& pass, const Tap& t, int (&arranged)[2],
                              std::uint32_t* line) {
  // Each picture row's indices arranged once and kept for the next output row, as the
  // widened rows are; the end shorter than one vector goes pixel by pixel.
  const auto arrangedRow = [&](int row) -> const std::uint8_t* {
    std::uint8_t* held = arranged_.data() + static_cast<std::size_t>(row & 1) * layout_.dest.w;
    if (arranged[row & 1] != row) {
      arrangeIndices32(pass.row(row, pictureWidth_) + pass.outX0, pass.span, held);
      arranged[row & 1] = row;
    }
    return held;
  };
  const std::uint8_t* a = arrangedRow(t.first);
  const std::uint8_t* b = arrangedRow(t.second);
  const int done = pass.sharedTop
                       ? blendIndices32<true>(a, b, pass.span, pass.bytes, t.weight, line)
                       : blendIndices32<false>(a, b, pass.span, pass.bytes, t.weight, line);
  const std::uint8_t* ia = pass.row(t.first, pictureWidth_) + pass.outX0;
  const std::uint8_t* ib = pass.row(t.second, pictureWidth_) + pass.outX0;
  for (int x = done; x < pass.span; ++x)
    line[x] = blend(pass.colours[ia[x] & 15], pass.colours[ib[x] & 15], t.weight);
}
#endif

}  // namespace platform::window
