#pragma once
// The picture as sixel graphics, for terminals that show them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/render.h"
#include "platform/terminal/layout.h"

namespace platform::terminal {

// Appends the picture scaled to width x height pixels (nearest pixel) as one sixel image
// (DCS ... ST) to `out`. False when libsixel fails; `out` is then unchanged.
bool appendSixel(const pc::Picture& picture, int width, int height, std::string& out);

// The sixel image a terminal shows, sent again only where it changed: after a whole image, a
// picture with the same colours is sent as the runs of terminal cell rows whose pixels differ,
// each as an image of its own placed on its first cell row and ending on a cell row's boundary
// (its last six-pixel band cut short by its raster attributes), or at the image's end.
class SixelScreen {
 public:
  // The terminal no longer shows the image (cleared, resized, given back).
  void invalidate() { valid_ = false; }
  // The terminal shows the image the latest append sent.
  bool valid() const { return valid_; }
  // Appends the cursor moves and images that turn what the terminal shows into `picture` at
  // `place`; `cellHeight` is the pixels of a cell row, 0 when not known (whole images only).
  // Nothing when the picture is unchanged. False when libsixel fails.
  bool append(const pc::Picture& picture, const SixelPlace& place, int cellHeight,
              std::string& out);

 private:
  bool valid_ = false;
  int width_ = 0, height_ = 0, row_ = 0, column_ = 0;
  std::vector<std::uint8_t> shown_, next_;  // the scaled pixels, width x height
  std::array<std::array<std::uint8_t, 3>, 256> colours_{};
};

}  // namespace platform::terminal
