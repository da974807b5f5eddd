#pragma once
// The picture as a PNG file: what the headless host writes at its stop and the window saves as
// a screenshot, so both give the same bytes for the same picture.
#include <cstdint>
#include <vector>

#include "pc/render.h"

namespace pc {

// A non-interlaced 8-bit indexed PNG of the picture with its 16 (or 256) colours as the palette,
// and the shape of its pixels on a PC monitor (pHYs, pc::pixelShape) for viewers that honour it.
// Throws std::bad_alloc when memory runs out, std::runtime_error when the encoder fails else.
std::vector<std::uint8_t> encodePng(const Picture& picture);

// For tests: while `fail` is set, every allocation of the PNG encoder fails, as when memory
// has run out.
void failPngAllocations(bool fail);

}  // namespace pc
