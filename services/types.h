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

// drawLine's shape: the programs draw only filled boxes, but the call still names what it
// draws (a plain line is another shape of the same call).
enum class LineShape { FilledBox };
inline constexpr LineShape filledBox = LineShape::FilledBox;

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
