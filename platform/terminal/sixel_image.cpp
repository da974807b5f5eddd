#include "platform/terminal/sixel_image.h"

#include <sixel.h>

#include <algorithm>
#include <vector>

namespace platform::terminal {

namespace {

int collect(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return 0;
}

}  // namespace

bool appendSixel(const pc::Picture& picture, int width, int height, std::string& out) {
  if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0 ||
      picture.indices.size() < static_cast<std::size_t>(picture.width) * picture.height)
    return false;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height);
  std::vector<int> column(width);
  for (int x = 0; x < width; ++x)
    column[x] = static_cast<int>(static_cast<long>(x) * picture.width / width);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row =
        &picture.indices[static_cast<std::size_t>(static_cast<long>(y) * picture.height / height) *
                         picture.width];
    unsigned char* to = &pixels[static_cast<std::size_t>(y) * width];
    for (int x = 0; x < width; ++x) to[x] = row[column[x]] & 15;
  }
  unsigned char palette[16 * 3];
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) palette[i * 3 + c] = picture.colours[i][c];
  }

  std::string encoded;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  bool ok = SIXEL_SUCCEEDED(sixel_output_new(&output, collect, &encoded, nullptr)) &&
            SIXEL_SUCCEEDED(sixel_dither_new(&dither, 16, nullptr));
  if (ok) {
    sixel_dither_set_palette(dither, palette);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    ok = SIXEL_SUCCEEDED(sixel_encode(pixels.data(), width, height, 8, dither, output));
  }
  if (dither) sixel_dither_unref(dither);
  if (output) sixel_output_unref(output);
  if (ok) out += encoded;
  return ok;
}

}  // namespace platform::terminal
