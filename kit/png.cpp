#include "kit/png.h"

#include <png.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

namespace pc {

namespace {

std::atomic<bool> gFailAllocations{false};

// The encoder's state beside libpng's: the output, and whether memory ran out.
struct Encoding {
  std::vector<std::uint8_t> out;
  bool outOfMemory = false;
};

png_voidp allocate(png_structp png, png_alloc_size_t size) {
  void* block = gFailAllocations ? nullptr : std::malloc(size);
  if (block == nullptr) static_cast<Encoding*>(png_get_mem_ptr(png))->outOfMemory = true;
  return block;
}

void release(png_structp, png_voidp block) {
  std::free(block);
}

}  // namespace

void failPngAllocations(bool fail) {
  gFailAllocations = fail;
}

std::vector<std::uint8_t> encodePng(const Picture& picture) {
  Encoding encoding;
  // The library's messages stay quiet: a failure is reported once, by the caller.
  png_structp png = png_create_write_struct_2(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
      [](png_structp, png_const_charp) {}, &encoding, allocate, release);
  if (png == nullptr) {
    if (encoding.outOfMemory) throw std::bad_alloc();
    throw std::runtime_error("cannot start the PNG encoder");
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    if (encoding.outOfMemory) throw std::bad_alloc();
    throw std::runtime_error("cannot start the PNG encoder");
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  // libpng reports errors by longjmp; nothing with a destructor is created after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // Out of memory is the run's failure, not a fault of the file.
    if (encoding.outOfMemory) throw std::bad_alloc();
    throw std::runtime_error("the PNG encoder failed");
  }
  png_set_write_fn(
      png, &encoding,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* state = static_cast<Encoding*>(png_get_io_ptr(p));
        // No exception may cross the library's frames: a failure goes back through its own
        // error path.
        try {
          state->out.insert(state->out.end(), data, data + length);
        } catch (const std::bad_alloc&) {
          state->outOfMemory = true;
        }
        if (state->outOfMemory) png_error(p, "out of memory");
      },
      [](png_structp) {});
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const int colours = picture.colourCount > 16 ? 256 : 16;
  png_color palette[256];
  for (int i = 0; i < colours; ++i) {
    palette[i] = {picture.colours[i][0], picture.colours[i][1], picture.colours[i][2]};
  }
  png_set_PLTE(png, info, palette, colours);
  // Pixels per unit across and down: the inverse of a pixel's shape on the monitor.
  const PixelShape shape = pixelShape(picture.width, picture.height);
  png_set_pHYs(png, info, static_cast<png_uint_32>(shape.height),
               static_cast<png_uint_32>(shape.width), PNG_RESOLUTION_UNKNOWN);
  for (int y = 0; y < picture.height; ++y) {
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(picture.indices.data() + static_cast<std::size_t>(y) * picture.width);
  }
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(encoding.out);
}

}  // namespace pc
