#pragma once
// Code page 437 glyphs, generated at build time from the console fonts.
// Each row byte holds 8 pixels, the leftmost in the most significant bit.
#include <cstdint>

namespace pc {
extern const std::uint8_t kGlyphs8x16[256][16];
extern const std::uint8_t kGlyphs8x8[256][8];
}  // namespace pc
