/*
 * Encodes a picture as a PNG in memory: libpng gets pointers to the picture's own rows of indices,
 * and a write callback appends its output to the returned vector. Errors inside libpng jump back
 * to one setjmp point, which frees the encoder and throws runtime_error.
 */
#include "pc/png.h"

#include <png.h>

#include <stdexcept>

namespace pc {

std::vector<std::uint8_t> encodePng(const Picture& picture) {
  std::vector<std::uint8_t> out;
  // The library's messages stay quiet: a failure is reported once, by the caller.
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
      [](png_structp, png_const_charp) {});
  if (png == nullptr) throw std::runtime_error("cannot start the PNG encoder");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("cannot start the PNG encoder");
  }
  // Made before setjmp, so its destructor still runs when the error path throws.
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  // libpng reports errors by longjmp; nothing with a destructor is created after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("the PNG encoder failed");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        // The pointer is the &out given to png_set_write_fn; libpng delivers the file in
        // successive pieces, so each is appended.
        auto* buffer = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        buffer->insert(buffer->end(), data, data + length);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i] = {picture.colours[i][0], picture.colours[i][1], picture.colours[i][2]};
  }
  png_set_PLTE(png, info, palette, 16);
  for (int y = 0; y < picture.height; ++y) {
    // The rows are not copied, so the picture must stay unchanged until png_write_png returns. At
    // width 640, row 2 starts at index 1280.
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(picture.indices.data() + static_cast<std::size_t>(y) * picture.width);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace pc
