#pragma once
// The picture as sixel graphics, for terminals that show them.
#include <string>

#include "pc/render.h"

namespace platform::terminal {

// Appends the picture scaled to width x height pixels (nearest pixel) as one sixel image
// (DCS ... ST) to `out`. False when libsixel fails; `out` is then unchanged.
bool appendSixel(const pc::Picture& picture, int width, int height, std::string& out);

}  // namespace platform::terminal
