#pragma once
// Arrays with bounds-checked elements and storage allocated while the program runs, and pixel
// blocks: screen rectangles copied into an array's bytes (in plane order, or a byte per pixel in
// mode 13) and drawn back.
#include <cstdint>
#include <span>

#include "services/graphics.h"
#include "services/machine.h"

namespace svc::detail {

class Blocks {
 public:
  Blocks(Machine& m, Graphics& graphics) : m_(m), graphics_(graphics) {}

  static void checkArrayUnallocated(const Array& array, Where where);
  static void allocateArray(Array& array, int lower, int upper, Where where);
  static std::span<std::uint8_t> arrayElement(Array& array, int index, Where where);
  void captureBlock(double x1, double y1, double x2, double y2, Array& array, Where where);
  void placeBlock(double x, double y, Array& array, int action, Where where);

 private:
  // Mode 13's layout: the width in bits and the height, then one byte per pixel.
  void captureBytes(int left, int top, int w, int h, Array& array, Where where);
  void placeBytes(int px, int py, Array& array, int action, Where where);

  Machine& m_;
  Graphics& graphics_;
};

}  // namespace svc::detail
