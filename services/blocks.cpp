// Arrays with bounds-checked elements and storage allocated while the program runs, and pixel
// blocks: screen rectangles copied into an array's bytes in plane order and drawn back.
#include "services/blocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BLOCKS_AVX2 1
#endif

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

// One pixel row of a block in plane layout: the row's `stride` bytes of plane 3, then of plane
// 2, 1 and 0. The layout is a bit transpose of the pixels, done a group of pixels at a time.

#if defined(BLOCKS_AVX2)
const bool kAvx2 = __builtin_cpu_supports("avx2");

// captureRow's thirty-two pixels at a time: as its loop below, the reversal one byte shuffle.
// Returns the groups done.
__attribute__((target("avx2"))) int captureRow32(const std::uint8_t* src, int w,
                                                 std::uint8_t* const plane[4]) {
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7,
                                           6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  std::uint8_t *p0 = plane[0], *p1 = plane[1], *p2 = plane[2], *p3 = plane[3];
  int k = 0;
  for (; 8 * k + 32 <= w; k += 4) {
    const __m256i v = _mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 8 * k)), reverse);
    const auto store = [k](std::uint8_t* to, int bits) {
      const auto four = static_cast<std::uint32_t>(bits);  // groups k .. k + 3
      std::memcpy(to + k, &four, 4);
    };
    store(p0, _mm256_movemask_epi8(_mm256_slli_epi16(v, 7)));
    store(p1, _mm256_movemask_epi8(_mm256_slli_epi16(v, 6)));
    store(p2, _mm256_movemask_epi8(_mm256_slli_epi16(v, 5)));
    store(p3, _mm256_movemask_epi8(_mm256_slli_epi16(v, 4)));
  }
  return k;
}
#endif

// The w pixels at `src` into their plane rows at `out`; bits beyond the block are 0.
void captureRow(const std::uint8_t* src, int w, std::uint8_t* out, int stride) {
  std::uint8_t* const plane[4] = {out + 3 * stride, out + 2 * stride, out + stride, out};
  int k = 0;
#if defined(BLOCKS_AVX2)
  if (kAvx2) k = captureRow32(src, w, plane);
#endif
#if defined(__SSE2__)
  // Sixteen pixels at a time. Each half of eight is reversed, so that pixel 0 of a group ends
  // in bit 7 of its plane byte; shifting bit p of every pixel to bit 7 of its byte lets one
  // movemask gather plane p of both groups.
  for (; 8 * k + 16 <= w; k += 2) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * k));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3)),
                            _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    const auto store = [&](int p, int bits) {
      const auto pair = static_cast<std::uint16_t>(bits);  // group k low, k + 1 high
      std::memcpy(plane[p] + k, &pair, 2);
    };
    store(0, _mm_movemask_epi8(_mm_slli_epi16(v, 7)));
    store(1, _mm_movemask_epi8(_mm_slli_epi16(v, 6)));
    store(2, _mm_movemask_epi8(_mm_slli_epi16(v, 5)));
    store(3, _mm_movemask_epi8(_mm_slli_epi16(v, 4)));
  }
#endif
  for (; 8 * k < w; ++k) {
    std::uint64_t group = 0;  // pixels beyond the block stay 0
    copyGroup(&group, src + 8 * k, std::min(8, w - 8 * k));
    for (int p = 0; p < 4; ++p) plane[p][k] = planeByte(group, p);
  }
}

// Combines a group of block pixels with the pixels under it. Colour indices are 0..15, so the
// byte-wise operations work on the whole word.
template <int action>
std::uint64_t combine(std::uint64_t under, std::uint64_t block) {
  if constexpr (action == blockXor) return under ^ block;
  if constexpr (action == blockOr) return under | block;
  if constexpr (action == blockAnd) return under & block;
  if constexpr (action == blockReplace) return block;
  return block ^ (kOnes * 15);  // blockInvert: 15 - c
}

#if defined(BLOCKS_AVX2)
// Four plane bytes at `q` as 32 pixel bytes: `value` where the pixel's bit is set, else 0.
__attribute__((target("avx2"), always_inline)) inline __m256i planeBits(const std::uint8_t* q,
                                                                        __m256i spread, __m256i bit,
                                                                        __m256i value) {
  std::uint32_t bits;
  std::memcpy(&bits, q, 4);
  const __m256i b = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)), spread);
  return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(b, bit), bit), value);
}

// placeRow's thirty-two pixels at a time: each plane's four bytes spread to one byte per
// pixel, tested bit by bit. Returns the groups done.
template <int action>
__attribute__((target("avx2"))) int placeRow32(std::uint8_t* dst, const std::uint8_t* const p[4],
                                               int w) {
  // Byte i of each lane takes plane byte i / 8 of that lane's two groups.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                          2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
  const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x0102040810204080ull));
  const std::uint8_t *p0 = p[0], *p1 = p[1], *p2 = p[2], *p3 = p[3];
  const __m256i one = _mm256_set1_epi8(1), two = _mm256_set1_epi8(2);
  const __m256i four = _mm256_set1_epi8(4), eight = _mm256_set1_epi8(8);
  int k = 0;
  for (; 8 * k + 32 <= w; k += 4) {
    __m256i block = _mm256_or_si256(
        _mm256_or_si256(planeBits(p0 + k, spread, bit, one), planeBits(p1 + k, spread, bit, two)),
        _mm256_or_si256(planeBits(p2 + k, spread, bit, four),
                        planeBits(p3 + k, spread, bit, eight)));
    auto* at = reinterpret_cast<__m256i*>(dst + 8 * k);
    if constexpr (action == blockXor) block = _mm256_xor_si256(_mm256_loadu_si256(at), block);
    if constexpr (action == blockOr) block = _mm256_or_si256(_mm256_loadu_si256(at), block);
    if constexpr (action == blockAnd) block = _mm256_and_si256(_mm256_loadu_si256(at), block);
    if constexpr (action == blockInvert) block = _mm256_xor_si256(block, _mm256_set1_epi8(15));
    _mm256_storeu_si256(at, block);
  }
  return k;
}
#endif

// The plane rows at `in` of a block w pixels wide, drawn onto the w pixels at `dst`.
template <int action>
void placeRow(std::uint8_t* dst, const std::uint8_t* end, const std::uint8_t* in, int w,
              int stride) {
  const std::uint8_t* p0 = in + 3 * stride;
  const std::uint8_t* p1 = in + 2 * stride;
  const std::uint8_t* p2 = in + stride;
  const std::uint8_t* p3 = in;
  auto pixels = [&](int k) {
    return kSpread[p0[k]] | kSpread[p1[k]] << 1 | kSpread[p2[k]] << 2 | kSpread[p3[k]] << 3;
  };
  constexpr bool readsScreen = action != blockReplace && action != blockInvert;
  const int full = w / 8;
  int k = 0;
#if defined(BLOCKS_AVX2)
  if (kAvx2) {
    const std::uint8_t* const planes[4] = {p0, p1, p2, p3};
    k = placeRow32<action>(dst, planes, w);
  }
#endif
  for (; k < full; ++k) {
    std::uint64_t under = 0;
    if constexpr (readsScreen) std::memcpy(&under, dst + 8 * k, 8);
    under = combine<action>(under, pixels(k));
    std::memcpy(dst + 8 * k, &under, 8);
  }
  if (const int rest = w % 8; rest > 0) {
    std::uint8_t* at = dst + 8 * full;
    std::uint64_t under = 0;
    if (at + 8 <= end) {
      // A whole word, the pixels beyond the block written back as they were.
      std::memcpy(&under, at, 8);
      const std::uint64_t mask = (std::uint64_t{1} << (8 * rest)) - 1;
      under = (combine<action>(under, pixels(full)) & mask) | (under & ~mask);
      std::memcpy(at, &under, 8);
    } else {
      copyGroup(&under, at, rest);
      under = combine<action>(under, pixels(full));
      copyGroup(at, &under, rest);
    }
  }
}

template <int action>
void placeRows(std::uint8_t* dst, std::size_t pitch, const std::uint8_t* end,
               const std::uint8_t* in, int w, int h) {
  const int stride = planeRowBytes(w);
  for (int row = 0; row < h; ++row, dst += pitch, in += 4 * stride)
    placeRow<action>(dst, end, in, w, stride);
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
  for (int y = 0; y < h; ++y, out += 4 * stride) {
    captureRow(m_.screen.pixels.data() + static_cast<std::size_t>(top + y) * m_.screen.width + left,
               w, out, stride);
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

  std::uint8_t* dst = m_.screen.pixels.data() + static_cast<std::size_t>(py) * m_.screen.width + px;
  const std::size_t pitch = static_cast<std::size_t>(m_.screen.width);
  const std::uint8_t* end = m_.screen.pixels.data() + m_.screen.pixels.size();
  switch (action) {
    case blockXor:
      placeRows<blockXor>(dst, pitch, end, in, w, h);
      break;
    case blockOr:
      placeRows<blockOr>(dst, pitch, end, in, w, h);
      break;
    case blockAnd:
      placeRows<blockAnd>(dst, pitch, end, in, w, h);
      break;
    case blockReplace:
      placeRows<blockReplace>(dst, pitch, end, in, w, h);
      break;
    default:
      placeRows<blockInvert>(dst, pitch, end, in, w, h);
      break;
  }
  m_.changed({px, py, w, h});
  m_.busy(kPeriodCosts.blockByte * static_cast<double>(blockBytes(w, h) - 4));
}

}  // namespace svc::detail
