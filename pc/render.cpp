/*
 * Draws the screen state into a Picture of colour indices plus the RGB each index shows, then
 * turns that picture into 32-bit pixels. Whole and partial drawing share renderColours and
 * renderTextCells, so an area drawn again matches a full render; renderPicture sizes the index
 * buffer, and renderArea relies on that size. Since pixels stay indices, toArgb32 applies the
 * colours only when it converts. Rectangles pass through clip before they index a buffer, in cells
 * on the text screen and in pixels otherwise.
 */
#include "pc/render.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RENDER_SHUFFLE 1
#endif

#include "pc/cpu_features.h"
#include "pc/glyphs.h"

namespace pc {

namespace {

// renderTextCells copies a 64-bit span to memory whole, so its lowest byte must land on the
// leftmost pixel; on a big-endian machine each group of eight pixels would come out mirrored.
static_assert(std::endian::native == std::endian::little, "pixel spans assume little endian");

// Each glyph row byte spread into eight byte masks, the leftmost pixel (most significant bit)
// at the lowest address, so a whole cell row is one 64-bit select.
constexpr std::array<std::uint64_t, 256> makeSpans() {
  std::array<std::uint64_t, 256> spans{};
  for (int bits = 0; bits < 256; ++bits) {
    std::uint64_t span = 0;
    for (int x = 0; x < 8; ++x) {
      if (bits & (0x80 >> x)) span |= std::uint64_t{0xFF} << (8 * x);
    }
    spans[bits] = span;
  }
  return spans;
}
constexpr std::array<std::uint64_t, 256> kSpans = makeSpans();
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

std::uint8_t toEightBits(std::uint8_t v) {
  int six = std::min<int>(v, 63);
  // Adding 31, just under half of 63, rounds to the nearest level: 21 gives 5386 / 63 = 85 and 63
  // gives 16096 / 63 = 255.
  return static_cast<std::uint8_t>((six * 255 + 31) / 63);
}

// The cursor's cell: column 0 is the pending-wrap state, where the cursor still shows behind
// the last column.
Rect cursorCell(const Screen& screen) {
  const int row = std::clamp(screen.cursorRow, 1, std::max(1, screen.rows)) - 1;
  const int column =
      (screen.cursorColumn == 0 ? screen.columns
                                : std::clamp(screen.cursorColumn, 1, std::max(1, screen.columns))) -
      1;
  return {column, row, 1, 1};
}

// x1 and y1 are clamped from x0 and y0 upwards, so a rectangle wholly outside gets zero width or
// height, not a negative one. With width 80, x = -2 and w = 5 give x0 = 0, x1 = 3 and a width of
// 3.
Rect clip(const Rect& r, int width, int height) {
  const int x0 = std::clamp(r.x, 0, width), y0 = std::clamp(r.y, 0, height);
  const int x1 = std::clamp(r.x + r.w, x0, width), y1 = std::clamp(r.y + r.h, y0, height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Needs `out` already sized to columns * 8 by rows * 16. A drawn cell is rewritten in full,
// background included, so drawing it again also erases an old cursor.
void renderTextCells(const Screen& screen, bool blinkVisible, bool cursorVisible, const Rect& area,
                     Picture& out) {
  const int columns = screen.columns, rows = screen.rows;
  const int cellHeight = 16;
  const Rect cells = clip(area, columns, rows);

  for (int row = cells.y; row < cells.y + cells.h; ++row) {
    for (int column = cells.x; column < cells.x + cells.w; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row) * columns + column;
      const std::uint8_t ch = cell < screen.chars.size() ? screen.chars[cell] : 0;
      const std::uint8_t attr = cell < screen.attrs.size() ? screen.attrs[cell] : 0;
      // Multiplying by kEveryByte copies the index into eight bytes: attribute 0x1E gives fg
      // 0x0E0E0E0E0E0E0E0E and bg 0x0101010101010101. Bit 7 is left out of bg because it marks
      // blinking.
      const std::uint64_t fg = (attr & 15u) * kEveryByte;
      const std::uint64_t bg = ((attr >> 4) & 7u) * kEveryByte;
      // A blinking character in its hidden phase shows only its background.
      const bool hidden = (attr & 0x80) != 0 && !blinkVisible;
      const std::uint8_t* glyph = pc::kGlyphs8x16[ch];
      std::uint8_t* dst =
          out.indices.data() + static_cast<std::size_t>(row) * cellHeight * out.width + column * 8;
      for (int y = 0; y < cellHeight; ++y, dst += out.width) {
        const std::uint64_t mask = hidden ? 0 : kSpans[glyph[y]];
        const std::uint64_t span = (fg & mask) | (bg & ~mask);
        std::memcpy(dst, &span, 8);
      }
    }
  }

  // Drawn after the cells, or their glyph rows would cover it: the bottom two pixel rows of the
  // cell, solid in the cell's own foreground colour.
  if (cursorVisible && screen.cursorShown && columns > 0 && rows > 0) {
    const Rect at = cursorCell(screen);
    if (at.x < cells.x || at.x >= cells.x + cells.w || at.y < cells.y || at.y >= cells.y + cells.h)
      return;
    const std::size_t cell = static_cast<std::size_t>(at.y) * columns + at.x;
    const std::uint8_t attr = cell < screen.attrs.size() ? screen.attrs[cell] : 7;
    for (int y = cellHeight - 2; y < cellHeight; ++y) {
      std::memset(out.indices.data() +
                      (static_cast<std::size_t>(at.y) * cellHeight + y) * out.width + at.x * 8,
                  attr & 15, 8);
    }
  }
}

void renderColours(const Screen& screen, Picture& out) {
  if (screen.mode == 13) {
    // Each index is a DAC register.
    out.colourCount = 256;
    for (int i = 0; i < 256; ++i) out.colours[i] = dacColour(screen, static_cast<std::uint8_t>(i));
  } else {
    // A fresh Picture has black entries from 16 on and 16-colour rendering leaves them alone, so
    // they need clearing only when the last picture had 256 colours.
    if (out.colourCount != 16)
      std::fill(out.colours.begin() + 16, out.colours.end(), std::array<std::uint8_t, 3>{});
    out.colourCount = 16;
    for (int i = 0; i < 16; ++i) out.colours[i] = dacColour(screen, screen.palette[i]);
  }
  out.border = dacColour(screen, screen.palette[16]);
}

}  // namespace

void renderPicture(const Screen& screen, bool blinkVisible, bool cursorVisible, Picture& out) {
  renderColours(screen, out);
  if (screen.mode == 0) {
    out.width = screen.columns * 8;
    out.height = screen.rows * 16;
    out.indices.resize(static_cast<std::size_t>(out.width) * out.height);
    renderTextCells(screen, blinkVisible, cursorVisible, {0, 0, screen.columns, screen.rows}, out);
    return;
  }
  out.width = screen.width;
  out.height = screen.height;
  const std::size_t size = static_cast<std::size_t>(screen.width) * screen.height;
  out.indices.resize(size);
  // pixels may be shorter than the mode's size; the rest becomes index 0, which also overwrites
  // what resize kept from an earlier picture.
  const std::size_t copied = std::min(size, screen.pixels.size());
  std::copy_n(screen.pixels.begin(), copied, out.indices.begin());
  std::fill(out.indices.begin() + static_cast<std::ptrdiff_t>(copied), out.indices.end(), 0);
}

bool renderArea(const Screen& screen, bool blinkVisible, bool cursorVisible, const Rect& area,
                Picture& out) {
  const bool text = screen.mode == 0;
  const int width = text ? screen.columns * 8 : screen.width;
  const int height = text ? screen.rows * 16 : screen.height;
  // Checked before renderColours so that a refusal leaves `out` untouched; renderPicture is what
  // sets the size.
  if (out.width != width || out.height != height ||
      out.indices.size() != static_cast<std::size_t>(width) * height)
    return false;
  renderColours(screen, out);
  if (text) {
    renderTextCells(screen, blinkVisible, cursorVisible, area, out);
    return true;
  }
  const Rect r = clip(area, width, height);
  for (int y = r.y; y < r.y + r.h; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * width + r.x;
    // `have` is where the stored pixels end, at most the end of this row part. With at = 640, r.w
    // = 10 and 645 stored pixels, five are copied and the last five zeroed; when have <= at the
    // whole part is zeroed.
    const std::size_t have = std::min(screen.pixels.size(), at + r.w);
    std::uint8_t* dst = out.indices.data() + at;
    if (have > at) std::memcpy(dst, screen.pixels.data() + at, have - at);
    if (have < at + r.w)
      std::memset(dst + (have > at ? have - at : 0), 0, at + r.w - std::max(have, at));
  }
  return true;
}

Rect pictureArea(const Screen& screen, const Rect& area) {
  if (screen.mode != 0) return clip(area, screen.width, screen.height);
  const Rect cells = clip(area, screen.columns, screen.rows);
  return {cells.x * 8, cells.y * 16, cells.w * 8, cells.h * 16};
}

void blinkingRuns(const Screen& screen, std::vector<Rect>& runs) {
  runs.clear();
  if (screen.mode != 0) return;
  for (int row = 0; row < screen.rows; ++row) {
    int first = -1, last = -1;
    for (int column = 0; column < screen.columns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row) * screen.columns + column;
      if (cell < screen.attrs.size() && (screen.attrs[cell] & 0x80)) {
        if (first < 0) first = column;
        last = column;
      }
    }
    // Steady cells between two blinking ones are included: blinking at columns 3 and 7 gives x =
    // 3, w = 5.
    if (first >= 0) runs.push_back({first, row, last - first + 1, 1});
  }
}

Rect cursorArea(const Screen& screen) {
  return cursorCell(screen);
}

namespace {

std::uint32_t argb(const std::array<std::uint8_t, 3>& rgb) {
  return 0xFF000000u | (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
}

// `lut` has 256 entries; indices of a 16-colour picture are taken AND 15.
void rowPlain(const std::uint8_t* in, int n, const std::uint32_t* lut, std::uint32_t* out,
              std::uint8_t mask = 15) {
  for (int i = 0; i < n; ++i) out[i] = lut[in[i] & mask];
}

}  // namespace

#if RENDER_SHUFFLE
// 16 pixels at a time: each byte of the 16 values is a 16-entry table, looked up for 16 indices
// by one shuffle; the four bytes are interleaved into pixels.
__attribute__((target("ssse3"))) void lookup16Ssse3(const std::uint8_t* in, int n,
                                                    const std::uint8_t (*bytes)[16],
                                                    const std::uint32_t* lut, std::uint32_t* out) {
  const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[0]));
  const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[1]));
  const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[2]));
  const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[3]));
  const __m128i low4 = _mm_set1_epi8(15);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    // The mask matters to the shuffle too: an index byte with its top bit set would yield 0
    // instead of a table entry.
    const __m128i index =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), low4);
    const __m128i c0 = _mm_shuffle_epi8(b0, index), c1 = _mm_shuffle_epi8(b1, index),
                  c2 = _mm_shuffle_epi8(b2, index), c3 = _mm_shuffle_epi8(b3, index);
    // c0 to c3 hold one byte of each pixel. Pairing c0 with c1 and c2 with c3, then the pairs as
    // 16-bit units, puts a pixel's four bytes together in order, pixels 0-3 in the first store and
    // 12-15 in the last.
    const __m128i lo01 = _mm_unpacklo_epi8(c0, c1), hi01 = _mm_unpackhi_epi8(c0, c1);
    const __m128i lo23 = _mm_unpacklo_epi8(c2, c3), hi23 = _mm_unpackhi_epi8(c2, c3);
    auto* to = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(to, _mm_unpacklo_epi16(lo01, lo23));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(lo01, lo23));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(hi01, hi23));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(hi01, hi23));
  }
  // The last n % 16 pixels: for n = 20 the loop does 16 and this does 4, so nothing is read or
  // written past n.
  rowPlain(in + i, n - i, lut, out + i);
}
#else
void lookup16Ssse3(const std::uint8_t* in, int n, const std::uint8_t (*)[16],
                   const std::uint32_t* lut, std::uint32_t* out) {
  rowPlain(in, n, lut, out);
}
#endif

void toArgb32(const Picture& picture, std::uint32_t* out, std::size_t pitch) {
  toArgb32(picture, {0, 0, picture.width, picture.height}, out, pitch);
}

void toArgb32(const Picture& picture, const Rect& area, std::uint32_t* out, std::size_t pitch) {
  const Rect r = clip(area, picture.width, picture.height);
  std::uint32_t lut[256];
  const bool full = picture.colourCount > 16;
  // Only 16 entries are filled for a 16-colour picture; that is enough because both kernels then
  // mask indices with 15.
  for (int c = 0; c < (full ? 256 : 16); ++c) lut[c] = argb(picture.colours[c]);
  if (full) {
    for (int y = 0; y < r.h; ++y)
      rowPlain(picture.indices.data() + static_cast<std::size_t>(r.y + y) * picture.width + r.x,
               r.w, lut, out + y * pitch, 255);
    return;
  }
#if RENDER_SHUFFLE
  const bool shuffles = cpuFeatures() >= Simd::ssse3;
  std::uint8_t bytes[4][16];  // byte k of each pixel value: blue, green, red, alpha
  for (int c = 0; c < 16; ++c) {
    for (int k = 0; k < 4; ++k) bytes[k][c] = static_cast<std::uint8_t>(lut[c] >> (8 * k));
  }
#endif
  for (int y = 0; y < r.h; ++y) {
    const std::uint8_t* in =
        picture.indices.data() + static_cast<std::size_t>(r.y + y) * picture.width + r.x;
    std::uint32_t* row = out + y * pitch;
#if RENDER_SHUFFLE
    if (shuffles) {
      lookup16Ssse3(in, r.w, bytes, lut, row);
      continue;
    }
#endif
    rowPlain(in, r.w, lut, row);
  }
}

PixelShape pixelShape(int width, int height) {
  // An empty size gives 1 x 1; with both sides zero, gcd would be 0 and the divisions below
  // invalid.
  if (width <= 0 || height <= 0) return {};
  // A pixel is (4 / width) wide and (3 / height) high on the 4:3 face.
  const long long w = 4LL * height, h = 3LL * width;
  // 320x200 gives w = 800, h = 960 and common = 160, hence 5 x 6.
  const long long common = std::gcd(w, h);
  return {static_cast<int>(w / common), static_cast<int>(h / common)};
}

std::array<std::uint8_t, 3> dacColour(const Screen& screen, std::uint8_t reg) {
  const auto& rgb = screen.dac[reg];
  return {toEightBits(rgb[0]), toEightBits(rgb[1]), toEightBits(rgb[2])};
}

}  // namespace pc
