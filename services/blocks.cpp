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
// The wider paths: on x86-64 compiled for their level and taken when the processor has it; in
// a build for a processor that always has SSSE3 (WebAssembly with 128-bit SIMD) built in.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BLOCKS_AVX2 1
#define BLOCKS_SSSE3 1
#define SSSE3_TARGET __attribute__((target("ssse3")))
#elif defined(__SSSE3__)
#define BLOCKS_SSSE3 1
#define SSSE3_TARGET
#endif

#include "pc/cpu_features.h"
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

// Bytes a block of w x h pixels takes (the public rule).
std::size_t blockBytes(int w, int h) {
  return pixelBlockBytes(w, h);
}

// One pixel row of a block in plane layout: the row's `stride` bytes of plane 3, then of plane
// 2, 1 and 0. The layout is a bit transpose of the pixels, done a group of pixels at a time.

// The w pixels at `src` into their plane rows at `out`, from group k on; bits beyond the block
// are 0. With `vectors`, sixteen pixels at a time where the processor has SSE2.
template <bool vectors>
void captureRow(const std::uint8_t* src, int w, std::uint8_t* out, int stride, int k = 0) {
  std::uint8_t* const plane[4] = {out + 3 * stride, out + 2 * stride, out + stride, out};
#if defined(__SSE2__)
  // Sixteen pixels at a time. Each half of eight is reversed, so that pixel 0 of a group ends
  // in bit 7 of its plane byte; shifting bit p of every pixel to bit 7 of its byte lets one
  // movemask gather plane p of both groups.
  for (; vectors && 8 * k + 16 <= w; k += 2) {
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

// The plane rows at `in` of a block w pixels wide, drawn onto the w pixels at `dst` from group
// k on; `end` is the end of the screen's pixels.
template <int action>
void placeRow(std::uint8_t* dst, const std::uint8_t* end, const std::uint8_t* in, int w, int stride,
              int k = 0) {
  const std::uint8_t* p0 = in + 3 * stride;
  const std::uint8_t* p1 = in + 2 * stride;
  const std::uint8_t* p2 = in + stride;
  const std::uint8_t* p3 = in;
  auto pixels = [&](int at) {
    return kSpread[p0[at]] | kSpread[p1[at]] << 1 | kSpread[p2[at]] << 2 | kSpread[p3[at]] << 3;
  };
  constexpr bool readsScreen = action != blockReplace && action != blockInvert;
  const int full = w / 8;
  for (; k < full; ++k) {
    std::uint64_t under = 0;
    if constexpr (readsScreen) std::memcpy(&under, dst + 8 * k, 8);
    under = combine<action>(under, pixels(k));
    std::memcpy(dst + 8 * k, &under, 8);
  }
  if (const int rest = w % 8; rest > 0 && k == full) {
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

// The block's h rows of w pixels from `src` (rows `pitch` apart) into plane rows at `out`.
template <bool vectors>
void captureRows(const std::uint8_t* src, std::size_t pitch, int w, int h, std::uint8_t* out) {
  const int stride = planeRowBytes(w);
  for (int row = 0; row < h; ++row, src += pitch, out += 4 * stride)
    captureRow<vectors>(src, w, out, stride);
}

template <int action>
void placeRows(std::uint8_t* dst, std::size_t pitch, const std::uint8_t* end,
               const std::uint8_t* in, int w, int h) {
  const int stride = planeRowBytes(w);
  for (int row = 0; row < h; ++row, dst += pitch, in += 4 * stride)
    placeRow<action>(dst, end, in, w, stride);
}

#if defined(BLOCKS_AVX2)
// 32 bytes of 0xFF, then 32 of 0: the 32 bytes from kFirst + 32 - n select the first n bytes.
alignas(64) constexpr std::array<std::uint8_t, 64> kFirst = [] {
  std::array<std::uint8_t, 64> bytes{};
  for (int i = 0; i < 32; ++i) bytes[i] = 0xFF;
  return bytes;
}();

__attribute__((target("avx2"), always_inline)) inline __m256i firstBytes(int n) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFirst.data() + 32 - n));
}

__attribute__((always_inline)) inline std::uint32_t fourBytes(const std::uint8_t* q) {
  std::uint32_t bits;
  std::memcpy(&bits, q, 4);
  return bits;
}

// The low n bytes of `bits` (0 <= n <= 7) to `to`, and nothing beyond them.
__attribute__((always_inline)) inline void storeLow(std::uint8_t* to, std::uint64_t bits, int n) {
  if (n & 4) {
    const auto four = static_cast<std::uint32_t>(bits);
    std::memcpy(to, &four, 4);
    to += 4;
    bits >>= 32;
  }
  if (n & 2) {
    const auto two = static_cast<std::uint16_t>(bits);
    std::memcpy(to, &two, 2);
    to += 2;
    bits >>= 16;
  }
  if (n & 1) *to = static_cast<std::uint8_t>(bits);
}

// The first n bytes of `v` (1 <= n <= 31) to `to`, and nothing beyond them.
__attribute__((target("avx2"), always_inline)) inline void storeFirst(std::uint8_t* to, __m256i v,
                                                                      int n) {
  __m128i part = _mm256_castsi256_si128(v);
  if (n & 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), part);
    to += 16;
    part = _mm256_extracti128_si256(v, 1);
  }
  if (n & 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), part);
    to += 8;
    part = _mm_srli_si128(part, 8);
  }
  storeLow(to, static_cast<std::uint64_t>(_mm_cvtsi128_si64(part)), n & 7);
}

// Thirty-two pixels, each group reversed (pixel 0 in its byte 7), shifted so that bit 3 of every
// pixel is in bit 7 of its byte.
__attribute__((target("avx2"), always_inline)) inline __m256i reversedHigh(__m256i pixels) {
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7,
                                           6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  return _mm256_slli_epi16(_mm256_shuffle_epi8(pixels, reverse), 4);
}

__attribute__((target("avx2"), always_inline)) inline __m256i load32(const std::uint8_t* from) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

// captureRows 64 and 32 pixels at a time: with bit p of every pixel in bit 7 of its byte, one
// movemask gathers plane p of four groups; doubling moves the next plane's bit there. A plane's
// bytes are stored next to each other. The last pixels of a row too, as long as 32 bytes from
// them lie within the screen (up to `end`): the bytes beyond the block are cleared before the
// transpose and only the plane bytes of the block stored.
__attribute__((target("avx2"))) void captureRows32(const std::uint8_t* src, std::size_t pitch,
                                                   const std::uint8_t* end, int w, int h,
                                                   std::uint8_t* out) {
  const int stride = planeRowBytes(w);
  const int whole = w / 32 * 4;  // groups in whole runs of 32 pixels
  const int rest = w % 32, restBytes = (rest + 7) / 8;
  const __m256i restMask = firstBytes(rest);
  const auto store = [](std::uint8_t * to, __m256i bits) __attribute__((target("avx2"))) {
    const auto four = static_cast<std::uint32_t>(_mm256_movemask_epi8(bits));
    std::memcpy(to, &four, 4);
  };
  for (int row = 0; row < h; ++row, src += pitch, out += 4 * stride) {
    std::uint8_t *p0 = out + 3 * stride, *p1 = out + 2 * stride, *p2 = out + stride, *p3 = out;
    int k = 0;
    for (; k + 8 <= whole; k += 8) {
      const __m256i a3 = reversedHigh(load32(src + 8 * k));
      const __m256i b3 = reversedHigh(load32(src + 8 * k + 32));
      const __m256i a2 = _mm256_add_epi8(a3, a3), b2 = _mm256_add_epi8(b3, b3);
      const __m256i a1 = _mm256_add_epi8(a2, a2), b1 = _mm256_add_epi8(b2, b2);
      const __m256i a0 = _mm256_add_epi8(a1, a1), b0 = _mm256_add_epi8(b1, b1);
      store(p3 + k, a3);
      store(p3 + k + 4, b3);
      store(p2 + k, a2);
      store(p2 + k + 4, b2);
      store(p1 + k, a1);
      store(p1 + k + 4, b1);
      store(p0 + k, a0);
      store(p0 + k + 4, b0);
    }
    if (k < whole) {
      const __m256i a3 = reversedHigh(load32(src + 8 * k));
      const __m256i a2 = _mm256_add_epi8(a3, a3);
      const __m256i a1 = _mm256_add_epi8(a2, a2);
      store(p3 + k, a3);
      store(p2 + k, a2);
      store(p1 + k, a1);
      store(p0 + k, _mm256_add_epi8(a1, a1));
      k += 4;
    }
    if (rest == 0) continue;
    if (src + 8 * k + 32 > end) {
      captureRow<true>(src, w, out, stride, k);
      continue;
    }
    const __m256i a3 = reversedHigh(_mm256_and_si256(load32(src + 8 * k), restMask));
    const __m256i a2 = _mm256_add_epi8(a3, a3);
    const __m256i a1 = _mm256_add_epi8(a2, a2);
    const auto storeRest = [&](std::uint8_t * to, __m256i bits) __attribute__((target("avx2"))) {
      storeLow(to + k, static_cast<std::uint32_t>(_mm256_movemask_epi8(bits)), restBytes);
    };
    storeRest(p3, a3);
    storeRest(p2, a2);
    storeRest(p1, a1);
    storeRest(p0, _mm256_add_epi8(a1, a1));
  }
}

// Plane bytes spread to pixels: byte i of each 128-bit lane takes plane byte i / 8 of that
// lane's two groups, the first four bytes (kSpreadLow) or the next four (kSpreadHigh).
alignas(32) constexpr std::array<std::uint8_t, 32> kSpreadLow = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
alignas(32) constexpr std::array<std::uint8_t, 32> kSpreadHigh = {
    4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7};

// 32 pixels from one broadcast plane bytes word per plane (0 to 3), spread by `spread`: each
// pixel's bit of a plane isolated, and that byte's sign gives the plane's weight. In byte 0 of
// a group the bit is the sign bit, so there every plane's weight comes out negative alike and
// the magnitude of the sum is the pixel.
__attribute__((target("avx2"), always_inline)) inline __m256i planePixels(__m256i b0, __m256i b1,
                                                                          __m256i b2, __m256i b3,
                                                                          __m256i spread) {
  const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x0102040810204080ull));
  const auto plane = [&](__m256i b, char weight) __attribute__((target("avx2"))) {
    return _mm256_sign_epi8(_mm256_set1_epi8(weight),
                            _mm256_and_si256(_mm256_shuffle_epi8(b, spread), bit));
  };
  return _mm256_abs_epi8(_mm256_add_epi8(_mm256_add_epi8(plane(b0, 1), plane(b1, 2)),
                                         _mm256_add_epi8(plane(b2, 4), plane(b3, 8))));
}

__attribute__((target("avx2"), always_inline)) inline __m256i broadcast4(std::uint32_t bits) {
  return _mm256_set1_epi32(static_cast<int>(bits));
}

__attribute__((target("avx2"), always_inline)) inline __m256i broadcast8(const std::uint8_t* q) {
  std::uint64_t bits;
  std::memcpy(&bits, q, 8);
  return _mm256_set1_epi64x(static_cast<long long>(bits));
}

// combine's thirty-two pixels; `at` is read only for the actions that use the screen.
template <int action>
__attribute__((target("avx2"), always_inline)) inline __m256i combine32(const std::uint8_t* at,
                                                                        __m256i block) {
  if constexpr (action == blockReplace) return block;
  if constexpr (action == blockInvert) return _mm256_xor_si256(block, _mm256_set1_epi8(15));
  const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  if constexpr (action == blockXor) return _mm256_xor_si256(under, block);
  if constexpr (action == blockOr) return _mm256_or_si256(under, block);
  return _mm256_and_si256(under, block);
}

// placeRows 64 and 32 pixels at a time: the plane bytes of each plane broadcast, spread to one
// byte per pixel and tested bit by bit. The last pixels of a row too, stored byte-exact; when
// the action reads the screen, only as long as 32 bytes from them lie within it (up to `end`).
template <int action>
__attribute__((target("avx2"))) void placeRows32(std::uint8_t* dst, std::size_t pitch,
                                                 const std::uint8_t* end, const std::uint8_t* in,
                                                 int w, int h) {
  constexpr bool readsScreen = action != blockReplace && action != blockInvert;
  const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpreadLow.data()));
  const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpreadHigh.data()));
  const int stride = planeRowBytes(w);
  const int whole = w / 32 * 4;  // groups in whole runs of 32 pixels
  const int rest = w % 32, restBytes = (rest + 7) / 8;
  // The plane bytes of the last pixels are loaded as the eight bytes that end with them, or
  // as four when the row has fewer than eight: the block's size comes before its first plane
  // row, so the load stays within the array. The spread then starts at the first of them.
  const bool eight = whole >= 4;
  const int skip = whole + restBytes - (eight ? 8 : 4);
  const int drop = 8 * (4 - restBytes);
  const __m256i last = _mm256_add_epi8(low, _mm256_set1_epi8(static_cast<char>(8 - restBytes)));
  for (int row = 0; row < h; ++row, dst += pitch, in += 4 * stride) {
    const std::uint8_t* p0 = in + 3 * stride;
    const std::uint8_t* p1 = in + 2 * stride;
    const std::uint8_t* p2 = in + stride;
    const std::uint8_t* p3 = in;
    int k = 0;
    for (; k + 8 <= whole; k += 8) {
      const __m256i b0 = broadcast8(p0 + k), b1 = broadcast8(p1 + k);
      const __m256i b2 = broadcast8(p2 + k), b3 = broadcast8(p3 + k);
      auto* at = reinterpret_cast<__m256i*>(dst + 8 * k);
      _mm256_storeu_si256(at, combine32<action>(dst + 8 * k, planePixels(b0, b1, b2, b3, low)));
      _mm256_storeu_si256(at + 1,
                          combine32<action>(dst + 8 * k + 32, planePixels(b0, b1, b2, b3, high)));
    }
    if (k < whole) {
      const __m256i block =
          planePixels(broadcast4(fourBytes(p0 + k)), broadcast4(fourBytes(p1 + k)),
                      broadcast4(fourBytes(p2 + k)), broadcast4(fourBytes(p3 + k)), low);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 8 * k),
                          combine32<action>(dst + 8 * k, block));
      k += 4;
    }
    if (rest == 0) continue;
    if (readsScreen && dst + 8 * k + 32 > end) {
      placeRow<action>(dst, end, in, w, stride, k);
      continue;
    }
    const __m256i block = eight ? planePixels(broadcast8(p0 + skip), broadcast8(p1 + skip),
                                              broadcast8(p2 + skip), broadcast8(p3 + skip), last)
                                : planePixels(broadcast4(fourBytes(p0 + skip) >> drop),
                                              broadcast4(fourBytes(p1 + skip) >> drop),
                                              broadcast4(fourBytes(p2 + skip) >> drop),
                                              broadcast4(fourBytes(p3 + skip) >> drop), low);
    storeFirst(dst + 8 * k, combine32<action>(dst + 8 * k, block), rest);
  }
}
#endif

#if defined(BLOCKS_SSSE3)
// placeRows 64 and 16 pixels at a time in 128-bit registers, as placeRows32 does in 256-bit
// ones: the plane bytes of two groups spread to one byte per pixel by a shuffle
// (kSpreadPairs[j] takes plane bytes 2j and 2j + 1) and tested bit by bit. The last groups of
// a row, and a partial one, go the plain way.
alignas(16) constexpr std::array<std::array<std::uint8_t, 16>, 4> kSpreadPairs = [] {
  std::array<std::array<std::uint8_t, 16>, 4> index{};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 16; ++i) index[j][i] = static_cast<std::uint8_t>(2 * j + i / 8);
  return index;
}();

// planePixels in 16 pixels: each pixel's bit of a plane isolated, its byte's sign giving the
// plane's weight, the magnitude of the sum the pixel.
SSSE3_TARGET __attribute__((always_inline)) inline __m128i planePixels16(__m128i b0, __m128i b1,
                                                                         __m128i b2, __m128i b3,
                                                                         __m128i spread) {
  const __m128i bit = _mm_set1_epi64x(static_cast<long long>(0x0102040810204080ull));
  const auto plane = [&](__m128i b, char weight) SSSE3_TARGET {
    return _mm_sign_epi8(_mm_set1_epi8(weight), _mm_and_si128(_mm_shuffle_epi8(b, spread), bit));
  };
  return _mm_abs_epi8(_mm_add_epi8(_mm_add_epi8(plane(b0, 1), plane(b1, 2)),
                                   _mm_add_epi8(plane(b2, 4), plane(b3, 8))));
}

// combine's sixteen pixels; `at` is read only for the actions that use the screen.
template <int action>
SSSE3_TARGET __attribute__((always_inline)) inline __m128i combine16(const std::uint8_t* at,
                                                                     __m128i block) {
  if constexpr (action == blockReplace) return block;
  if constexpr (action == blockInvert) return _mm_xor_si128(block, _mm_set1_epi8(15));
  const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  if constexpr (action == blockXor) return _mm_xor_si128(under, block);
  if constexpr (action == blockOr) return _mm_or_si128(under, block);
  return _mm_and_si128(under, block);
}

template <int action>
SSSE3_TARGET void placeRows16(std::uint8_t* dst, std::size_t pitch, const std::uint8_t* end,
                              const std::uint8_t* in, int w, int h) {
  const __m128i s0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpreadPairs[0].data()));
  const __m128i s1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpreadPairs[1].data()));
  const __m128i s2 = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpreadPairs[2].data()));
  const __m128i s3 = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpreadPairs[3].data()));
  const int stride = planeRowBytes(w);
  const int full = w / 8;
  const auto eight = [](const std::uint8_t* q) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q));
  };
  const auto two = [](const std::uint8_t* q) {
    std::uint16_t bits;
    std::memcpy(&bits, q, 2);
    return _mm_cvtsi32_si128(bits);
  };
  for (int row = 0; row < h; ++row, dst += pitch, in += 4 * stride) {
    const std::uint8_t* p0 = in + 3 * stride;
    const std::uint8_t* p1 = in + 2 * stride;
    const std::uint8_t* p2 = in + stride;
    const std::uint8_t* p3 = in;
    int k = 0;
    const auto store = [](std::uint8_t* at, __m128i block) SSSE3_TARGET {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), combine16<action>(at, block));
    };
    for (; k + 8 <= full; k += 8) {
      const __m128i b0 = eight(p0 + k), b1 = eight(p1 + k), b2 = eight(p2 + k), b3 = eight(p3 + k);
      store(dst + 8 * k, planePixels16(b0, b1, b2, b3, s0));
      store(dst + 8 * k + 16, planePixels16(b0, b1, b2, b3, s1));
      store(dst + 8 * k + 32, planePixels16(b0, b1, b2, b3, s2));
      store(dst + 8 * k + 48, planePixels16(b0, b1, b2, b3, s3));
    }
    for (; k + 2 <= full; k += 2)
      store(dst + 8 * k, planePixels16(two(p0 + k), two(p1 + k), two(p2 + k), two(p3 + k), s0));
    if (8 * k < w) placeRow<action>(dst, end, in, w, stride, k);
  }
}
#endif

// The rows of a block drawn with one of the actions.
template <int action>
void placeAll(std::uint8_t* dst, std::size_t pitch, const std::uint8_t* end, const std::uint8_t* in,
              int w, int h) {
#if defined(BLOCKS_AVX2)
  if (pc::cpuFeatures() >= pc::Simd::avx2) return placeRows32<action>(dst, pitch, end, in, w, h);
#endif
#if defined(BLOCKS_SSSE3)
  if (pc::cpuFeatures() >= pc::Simd::ssse3) return placeRows16<action>(dst, pitch, end, in, w, h);
#endif
  placeRows<action>(dst, pitch, end, in, w, h);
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
  if (m_.screen.mode == 13) return captureBytes(left, top, w, h, array, where);
  const std::size_t needed = blockBytes(w, h);
  if (needed > kMaxStorage || array.storage.size() < needed) fail(5, where);
  m_.busy(kPeriodCosts.blockByte * static_cast<double>(needed - 4));

  std::uint8_t* out = array.storage.data();
  *out++ = static_cast<std::uint8_t>(w & 0xFF);
  *out++ = static_cast<std::uint8_t>(w >> 8);
  *out++ = static_cast<std::uint8_t>(h & 0xFF);
  *out++ = static_cast<std::uint8_t>(h >> 8);
  const std::size_t pitch = static_cast<std::size_t>(m_.screen.width);
  const std::uint8_t* src = m_.screen.pixels.data() + static_cast<std::size_t>(top) * pitch + left;
  const pc::Simd simd = pc::cpuFeatures();
#if defined(BLOCKS_AVX2)
  if (simd >= pc::Simd::avx2) {
    captureRows32(src, pitch, m_.screen.pixels.data() + m_.screen.pixels.size(), w, h, out);
    return;
  }
#endif
  if (simd >= pc::Simd::sse2) {
    captureRows<true>(src, pitch, w, h, out);
  } else {
    captureRows<false>(src, pitch, w, h, out);
  }
}

void Blocks::placeBlock(double x, double y, Array& array, int action, Where where) {
  m_.busy(kPeriodCosts.call);
  if (action < blockXor || action > blockInvert) fail(5, where);
  int px, py;
  if (!graphics_.toPixel(x, y, px, py)) fail(5, where);
  if (array.storage.size() < 4) fail(5, where);
  if (m_.screen.mode == 13) return placeBytes(px, py, array, action, where);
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
      placeAll<blockXor>(dst, pitch, end, in, w, h);
      break;
    case blockOr:
      placeAll<blockOr>(dst, pitch, end, in, w, h);
      break;
    case blockAnd:
      placeAll<blockAnd>(dst, pitch, end, in, w, h);
      break;
    case blockReplace:
      placeAll<blockReplace>(dst, pitch, end, in, w, h);
      break;
    default:
      placeAll<blockInvert>(dst, pitch, end, in, w, h);
      break;
  }
  m_.changed({px, py, w, h});
  m_.busy(kPeriodCosts.blockByte * static_cast<double>(blockBytes(w, h) - 4));
}

// ---- blocks of the 256-colour screen: one byte per pixel ----

namespace {

// Bytes a block of w x h pixels of mode 13 takes: its width in bits (8 a pixel) and its height,
// then the pixels row by row.
std::size_t byteBlockBytes(int w, int h) {
  return 4 + static_cast<std::size_t>(w) * h;
}

}  // namespace

void Blocks::captureBytes(int left, int top, int w, int h, Array& array, Where where) {
  const std::size_t needed = byteBlockBytes(w, h);
  if (needed > kMaxStorage || array.storage.size() < needed) fail(5, where);
  m_.busy(kPeriodCosts.blockByte * static_cast<double>(needed - 4));
  std::uint8_t* out = array.storage.data();
  const int bits = 8 * w;
  *out++ = static_cast<std::uint8_t>(bits & 0xFF);
  *out++ = static_cast<std::uint8_t>(bits >> 8);
  *out++ = static_cast<std::uint8_t>(h & 0xFF);
  *out++ = static_cast<std::uint8_t>(h >> 8);
  const std::size_t pitch = static_cast<std::size_t>(m_.screen.width);
  for (int y = 0; y < h; ++y, out += w)
    std::memcpy(out, m_.screen.pixels.data() + (top + y) * pitch + left, w);
}

void Blocks::placeBytes(int px, int py, Array& array, int action, Where where) {
  const std::uint8_t* in = array.storage.data();
  const int w = (in[0] | (in[1] << 8)) / 8, h = in[2] | (in[3] << 8);
  if (w == 0 || h == 0 || array.storage.size() < byteBlockBytes(w, h)) fail(5, where);
  const int ex = px + w - 1, ey = py + h - 1;
  const Viewport& v = graphics_.viewport();
  if (ex < v.x1 || ex > v.x2 || ey < v.y1 || ey > v.y2) fail(5, where);
  in += 4;
  const std::size_t pitch = static_cast<std::size_t>(m_.screen.width);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* dst = m_.screen.pixels.data() + (py + y) * pitch + px;
    for (int x = 0; x < w; ++x, ++in) {
      switch (action) {
        case blockXor:
          dst[x] ^= *in;
          break;
        case blockOr:
          dst[x] |= *in;
          break;
        case blockAnd:
          dst[x] &= *in;
          break;
        case blockReplace:
          dst[x] = *in;
          break;
        default:
          dst[x] = static_cast<std::uint8_t>(255 - *in);
          break;
      }
    }
  }
  m_.changed({px, py, w, h});
  m_.busy(kPeriodCosts.blockByte * static_cast<double>(w) * h);
}

}  // namespace svc::detail
