#pragma once
// The value types of the service layer that the programs name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/host.h"
#include "services/source_location.h"

namespace svc {

using Text = std::string;  // a byte string in code page 437
using Where = std::source_location;

// Thrown by endProgram and raiseExecutionError to unwind the program to its runner; it carries
// how the program ended.
struct ProgramEnded : pc::Outcome {};

// Result of compareStrings.
enum class Order { Less, Equal, Greater };

// drawLine's shape: the rectangle the two points span filled (FilledBox), its outline one pixel
// wide (Box), or the straight line between them (Line). Coordinates are rounded and taken from
// the viewport's origin as every drawing call takes them, and what lies outside the viewport is
// clipped. A line has both end points and one pixel in each column (or in each row, when it is
// steeper than 45 degrees), the row nearest the true line, a tie going one way whichever end
// comes first: the same pixels either way round. A line with an end beyond 16 bits draws
// nothing; a box corner beyond them lies outside every viewport.
enum class LineShape { FilledBox, Line, Box };
inline constexpr LineShape filledBox = LineShape::FilledBox;
inline constexpr LineShape plainLine = LineShape::Line;
inline constexpr LineShape outlineBox = LineShape::Box;

// placeBlock actions.
enum BlockAction { blockXor = 0, blockOr = 1, blockAnd = 2, blockReplace = 3, blockInvert = 4 };

// An array variable of a program. Storage is empty until the array is allocated; arrays with
// fixed bounds get their storage when they are declared.
struct Array {
  explicit Array(int bytes) : elementSize(bytes) {}
  Array(int bytes, int low, int high)
      : elementSize(bytes),
        lower(static_cast<std::int16_t>(low)),
        upper(static_cast<std::int16_t>(high)),
        storage(static_cast<std::size_t>(high - low + 1) * bytes) {}

  int elementSize;  // bytes per element: 2 for integers, 4 for single-precision numbers
  std::int16_t lower = 0, upper = -1;
  std::vector<std::uint8_t> storage;  // count x elementSize bytes, empty when not allocated
};

}  // namespace svc
