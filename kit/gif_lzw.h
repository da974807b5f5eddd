#pragma once
// The LZW compression of a GIF image's pixels, code for code as giflib's writer makes it (the
// same clear codes and code widths, so the same bytes), without its hash table: the string
// table is indexed by code and pixel, each entry checked against the string it names. A run of
// one pixel value, as the transparent pixels of a frame's unchanged rows, takes time in
// proportion to the codes it gives rather than to its pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class GifLzw {
 public:
  // Starts an image of `bitsPerPixel` (2..8) bits a pixel; runs of `runValue` are fast.
  void start(int bitsPerPixel, std::uint8_t runValue);
  // Compresses the next pixels, each below 1 << bitsPerPixel.
  void put(const std::uint8_t* pixels, std::size_t count);
  // Compresses `count` pixels of the run value.
  void putRun(std::size_t count);
  // Ends the image; returns its data sub-blocks (a length byte and up to 255 bytes each),
  // without the terminating empty block.
  const std::vector<std::uint8_t>& finish();

 private:
  // Takes `pixel` into the string matched so far, when the table holds the longer string.
  bool extend(std::uint8_t pixel);
  void step(std::uint8_t pixel);
  // Ends the string matched so far before `pixel`: its code out, the longer one into the table.
  void miss(std::uint8_t pixel);
  void output(int code);
  void byte(std::uint8_t value);
  void clearTable();
  void add(int prefix, std::uint8_t pixel);

  static constexpr int kMaxCode = 4095;
  int bits_ = 0, clear_ = 0, end_ = 0;
  int running_ = 0, runningBits_ = 0, limit_ = 0;  // next code, its width, 1 << width
  int prefix_ = -1;                                // the string matched so far; -1: none yet
  std::uint64_t pending_ = 0;                      // bits not yet in a byte
  int pendingBits_ = 0;
  std::vector<std::uint16_t> child_;  // (code << bits) | pixel -> code of that string
  std::uint16_t parent_[kMaxCode + 1] = {};
  std::uint8_t last_[kMaxCode + 1] = {};
  // The codes of the run value repeated 1, 2, ... times, and each code's place in it + 1.
  std::uint8_t runValue_ = 0;
  std::vector<std::uint16_t> run_;
  std::uint16_t runPlace_[kMaxCode + 1] = {};
  std::vector<std::uint8_t> blocks_;
  std::size_t blockStart_ = 0;  // the length byte of the block being filled
};

}  // namespace pc
