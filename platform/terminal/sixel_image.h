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
  // The same for a picture laid out on the terminal's cell rows (`cellHeight` pixels each, not
  // 0): pixel row y of the image shows picture row sourceRows[y] (place.height of them), its
  // columns scaled evenly. Only the cell rows r with drawn[r] are sent; the others are left to
  // the characters written there, and sent whole once they are drawn again.
  bool appendRows(const pc::Picture& picture, const SixelPlace& place, int cellHeight,
                  const std::vector<int>& sourceRows, const std::vector<bool>& drawn,
                  std::string& out);
  // Whether the terminal's row `row` (0-based) shows a part of the image.
  bool showsRow(int row) const;

 private:
  // Sends what differs from next_, the image at `place`: only the rows `drawn` marks (all when
  // null, as one image where no cell rows are known).
  bool update(const pc::Picture& picture, const SixelPlace& place, int cellHeight,
              const std::vector<bool>* drawn, std::string& out);

  bool valid_ = false;
  int width_ = 0, height_ = 0, row_ = 0, column_ = 0, cellHeight_ = 0;
  std::vector<std::uint8_t> shown_, next_;  // the scaled pixels, width x height
  std::vector<bool> drawn_;                 // the cell rows shown_ holds on the terminal
  std::vector<int> sourceRows_;             // scratch
  std::array<std::array<std::uint8_t, 3>, 256> colours_{};
};

}  // namespace platform::terminal
