/*
 * Turns indexed pictures into sixel escape sequences appended to a caller's string, either as one
 * whole image or as just the parts that changed. A picture is checked, scaled into a buffer of
 * palette indices, then handed to libsixel. SixelScreen scales each new image into next_, compares
 * it with shown_ by terminal cell rows and swaps the two once everything is encoded. Its
 * remembered place, palette and drawn rows count only while valid_ is set; a failed call clears
 * it, which makes the next image go out afresh.
 */
#include "platform/terminal/sixel_image.h"

#include <sixel.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::terminal {

namespace {

int collect(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return 0;
}

// The picture scaled to width x sourceRows.size() by the nearest pixel, row y from picture row
// sourceRows[y], indices 0..15 (0..255 in 256 colours).
void scale(const pc::Picture& picture, int width, const std::vector<int>& sourceRows,
           std::vector<std::uint8_t>& pixels) {
  // Masking keeps each index inside the palette encode() builds: with 16 colours an index of 18
  // becomes 2.
  const std::uint8_t mask = picture.colourCount > 16 ? 255 : 15;
  const int height = static_cast<int>(sourceRows.size());
  pixels.resize(static_cast<std::size_t>(width) * height);
  std::vector<int> column(width);
  // The column map is worked out once for all rows. Rounding down keeps it in range: from 320 to
  // 640 pixels, x = 5 reads column 2 and x = 639 reads column 319.
  for (int x = 0; x < width; ++x)
    column[x] = static_cast<int>(static_cast<long>(x) * picture.width / width);
  for (int y = 0; y < height; ++y) {
    // Rows given to appendRows come from the caller, so one outside the picture repeats its
    // nearest edge row.
    const int source = std::clamp(sourceRows[y], 0, picture.height - 1);
    const std::uint8_t* row = &picture.indices[static_cast<std::size_t>(source) * picture.width];
    std::uint8_t* to = &pixels[static_cast<std::size_t>(y) * width];
    for (int x = 0; x < width; ++x) to[x] = row[column[x]] & mask;
  }
}

// The picture rows of an image `height` pixels high that shows the whole picture.
void evenRows(const pc::Picture& picture, int height, std::vector<int>& rows) {
  rows.resize(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[y] = static_cast<int>(static_cast<long>(y) * picture.height / height);
}

// Encodes width x height indexed pixels in the picture's 16 or 256 colours.
bool encode(const pc::Picture& picture, const std::uint8_t* pixels, int width, int height,
            std::string& out) {
  const int colours = picture.colourCount > 16 ? 256 : 16;
  unsigned char palette[256 * 3];
  for (int i = 0; i < colours; ++i) {
    for (int c = 0; c < 3; ++c) palette[i * 3 + c] = picture.colours[i][c];
  }
  // Gathered apart from `out`, so an image that fails halfway leaves no broken sequence there.
  std::string encoded;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  // If the first allocation fails the second is not tried; the pointers start null so that the
  // cleanup below frees only what exists.
  bool ok = SIXEL_SUCCEEDED(sixel_output_new(&output, collect, &encoded, nullptr)) &&
            SIXEL_SUCCEEDED(sixel_dither_new(&dither, colours, nullptr));
  if (ok) {
    sixel_dither_set_palette(dither, palette);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    // libsixel takes the pixels as writable but only reads them.
    ok = SIXEL_SUCCEEDED(
        sixel_encode(const_cast<unsigned char*>(pixels), width, height, 8, dither, output));
  }
  if (dither) sixel_dither_unref(dither);
  if (output) sixel_output_unref(output);
  if (ok) out += encoded;
  return ok;
}

// The other functions rely on this check: scaling divides by the target size and indexes the
// picture's pixels without testing them.
bool usable(const pc::Picture& picture, int width, int height) {
  return width > 0 && height > 0 && picture.width > 0 && picture.height > 0 &&
         picture.indices.size() >= static_cast<std::size_t>(picture.width) * picture.height;
}

// Takes 0-based cells, while the terminal counts from 1: row 0, column 0 becomes 1;1.
void moveTo(int row, int column, std::string& out) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

bool appendSixel(const pc::Picture& picture, int width, int height, std::string& out) {
  if (!usable(picture, width, height)) return false;
  std::vector<int> rows;
  evenRows(picture, height, rows);
  std::vector<std::uint8_t> pixels;
  scale(picture, width, rows, pixels);
  return encode(picture, pixels.data(), width, height, out);
}

bool SixelScreen::append(const pc::Picture& picture, const SixelPlace& place, int cellHeight,
                         std::string& out) {
  if (!usable(picture, place.width, place.height)) return valid_ = false;
  evenRows(picture, place.height, sourceRows_);
  scale(picture, place.width, sourceRows_, next_);
  return update(picture, place, cellHeight, nullptr, out);
}

bool SixelScreen::appendRows(const pc::Picture& picture, const SixelPlace& place, int cellHeight,
                             const std::vector<int>& sourceRows, const std::vector<bool>& drawn,
                             std::string& out) {
  // scale() sizes next_ from sourceRows while update() indexes it by place.height, so the two must
  // agree.
  if (!usable(picture, place.width, place.height) || cellHeight <= 0 ||
      sourceRows.size() != static_cast<std::size_t>(place.height))
    return valid_ = false;
  scale(picture, place.width, sourceRows, next_);
  return update(picture, place, cellHeight, &drawn, out);
}

bool SixelScreen::showsRow(int row) const {
  const int r = row - row_;
  return valid_ && r >= 0 && r < static_cast<int>(drawn_.size()) && drawn_[r];
}

bool SixelScreen::update(const pc::Picture& picture, const SixelPlace& place, int cellHeight,
                         const std::vector<bool>* drawn, std::string& out) {
  // Old pixels can be compared only with the same geometry and palette. A new palette changes the
  // colours on screen even where the indices stay equal.
  const bool whole = !valid_ || cellHeight <= 0 || width_ != place.width ||
                     height_ != place.height || row_ != place.row || column_ != place.column ||
                     cellHeight_ != cellHeight || colours_ != picture.colours;
  // Rounded up so that a partial last row counts: 100 pixels in cells of 16 make 7 rows.
  const int cellRows = cellHeight > 0 ? (place.height + cellHeight - 1) / cellHeight : 1;
  auto wanted = [&](int r) {
    return !drawn || (r < static_cast<int>(drawn->size()) && (*drawn)[r]);
  };
  if (whole && !drawn) {
    moveTo(place.row, place.column, out);
    valid_ = encode(picture, next_.data(), place.width, place.height, out);
  } else {
    // Set first so that a call with nothing to send succeeds; a failed encode clears it and ends
    // the loop.
    valid_ = true;
    const std::size_t rowBytes = static_cast<std::size_t>(place.width);
    // A cell row is sent when it is to be drawn and the terminal does not show it so already.
    auto send = [&](int cellRow) {
      if (!wanted(cellRow)) return false;
      // `whole` must be tested first, since drawn_ and shown_ may then be empty or sized for
      // another image. A row not drawn before holds characters, so it is sent even if its pixels
      // match.
      if (whole || !drawn_[cellRow]) return true;
      const int y0 = cellRow * cellHeight, y1 = std::min(place.height, y0 + cellHeight);
      return std::memcmp(&shown_[y0 * rowBytes], &next_[y0 * rowBytes], (y1 - y0) * rowBytes) != 0;
    };
    for (int r = 0; r < cellRows && valid_;) {
      if (!send(r)) {
        ++r;
        continue;
      }
      int end = r + 1;
      while (end < cellRows && send(end)) ++end;
      // The image ends on a cell row's boundary (its raster attributes say so), not on the
      // six-pixel band after it: a terminal that draws images by whole cells would blank the
      // rest of the next row, which is not sent again.
      const int y0 = r * cellHeight;
      // With cells of 16 pixels, rows 2 and 3 span pixels 32 to 64; the last run stops at the
      // image's end.
      const int y1 = std::min(place.height, end * cellHeight);
      moveTo(place.row + r, place.column, out);
      valid_ = encode(picture, &next_[y0 * rowBytes], place.width, y1 - y0, out);
      r = end;
    }
  }
  if (!valid_) return false;
  // shown_ takes in undrawn rows too, so only drawn_ tells which of them the terminal really
  // shows.
  shown_.swap(next_);
  width_ = place.width;
  height_ = place.height;
  row_ = place.row;
  column_ = place.column;
  cellHeight_ = cellHeight;
  colours_ = picture.colours;
  // Updated only after the loop, because send() needs the previous marks.
  drawn_.resize(static_cast<std::size_t>(cellRows));
  for (int r = 0; r < cellRows; ++r) drawn_[r] = wanted(r);
  return true;
}

}  // namespace platform::terminal
