#pragma once
/// @file
/// The value types of the service layer that the programs name: texts, the error numbers, key
/// names, drawing shapes and block actions, arrays and the size of a pixel block.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"
#include "services/source_location.h"

/// The service layer: Services and the types its calls take.
namespace svc {

using Text = std::string;  ///< a byte string in code page 437
/// Where a call was made: defaulted to the call site, its line is the program position of an
/// execution error's report.
using Where = std::source_location;

/// The numbers of the execution errors the services raise (Services::raiseExecutionError takes
/// these or any other number); the report shows the number alone.
enum ErrorCode : int {
  errorTextTable = 4,        ///< readTextItem found no item left in the text table
  errorRange = 5,            ///< an argument out of range, or a call the mode does not have
  errorOverflow = 6,         ///< a result outside -32768..32767, or a number too large to store
  errorNoMemory = 7,         ///< no memory left for an array's storage
  errorBounds = 9,           ///< array bounds: bad bounds to allocate, or an index outside them
  errorAllocated = 10,       ///< the array has its storage already
  errorDivisionByZero = 11,  ///< a division by zero
  errorFillStorage = 201,    ///< fillRegion ran out of working storage
};

/// Thrown by endProgram and raiseExecutionError to unwind the program to its runner; it carries
/// how the program ended.
struct ProgramEnded : pc::Outcome {};

/// Result of compareStrings.
enum class Order { Less, Equal, Greater };

/// drawLine's shape: the rectangle the two points span filled (FilledBox), its outline one
/// pixel wide (Box), or the straight line between them (Line). Coordinates are rounded and taken
/// from the viewport's origin as every drawing call takes them, and what lies outside the
/// viewport is clipped. A line has both end points and one pixel in each column (or in each row,
/// when it is steeper than 45 degrees), the row nearest the true line, a tie going one way
/// whichever end comes first: the same pixels either way round. A line with an end beyond 16
/// bits draws nothing; a box corner beyond them lies outside every viewport.
enum class LineShape { FilledBox, Line, Box };
inline constexpr LineShape filledBox = LineShape::FilledBox;  ///< The filled rectangle.
inline constexpr LineShape plainLine = LineShape::Line;       ///< The straight line.
inline constexpr LineShape outlineBox = LineShape::Box;       ///< The rectangle's outline.

/// placeBlock actions: how each pixel of the block is combined with the screen's.
enum BlockAction {
  blockXor = 0,      ///< exclusive or of the two colour indices
  blockOr = 1,       ///< or of the two
  blockAnd = 2,      ///< and of the two
  blockReplace = 3,  ///< the block's colour replaces the screen's
  blockInvert = 4,   ///< the block's colour inverted (15 - c) replaces the screen's
};

/// An array variable of a program. Storage is empty until the array is allocated; arrays with
/// fixed bounds get their storage when they are declared.
struct Array {
  /// An array of elements of `bytes` bytes without storage, to allocate with
  /// Services::allocateArray.
  explicit Array(int bytes) : elementSize(bytes) {}
  /// An array of fixed bounds `low`..`high` (high - low + 1 elements of `bytes` bytes), its
  /// storage there from the start, every byte 0.
  Array(int bytes, int low, int high)
      : elementSize(bytes),
        lower(static_cast<std::int16_t>(low)),
        upper(static_cast<std::int16_t>(high)),
        storage(static_cast<std::size_t>(high - low + 1) * bytes) {}

  int elementSize;          ///< bytes per element: 2 for integers, 4 for single-precision numbers
  std::int16_t lower = 0;   ///< the lowest index
  std::int16_t upper = -1;  ///< the highest index
  std::vector<std::uint8_t> storage;  ///< count x elementSize bytes, empty when not allocated
};

/// The bytes a pixel block of `width` x `height` pixels takes in an array (captureBlock and
/// placeBlock): 4 for width and height, then 4 plane rows of ceil(width / 8) bytes per pixel
/// row. A 201 x 9 block takes 940 bytes; an array needs at least that many.
constexpr std::size_t pixelBlockBytes(int width, int height) {
  return 4 + static_cast<std::size_t>(height) * 4 * static_cast<std::size_t>((width + 7) / 8);
}

namespace detail {
// The two characters of a key without a character code: NUL and its scan code.
template <std::uint8_t scan>
inline constexpr char kExtendedKey[2] = {'\0', static_cast<char>(scan)};
template <std::uint8_t scan>
inline constexpr std::string_view extendedKey{kExtendedKey<scan>, 2};
}  // namespace detail

/// What Services::readKey returns for the keys a program most often compares against: one
/// character for a key with a character code, NUL and the scan code for a key without one (an
/// extended key, see isExtendedKey). `s.readKey() == key::up`.
namespace key {
inline constexpr std::string_view enter = "\r";                            ///< Enter (13)
inline constexpr std::string_view escape = "\x1b";                         ///< Esc (27)
inline constexpr std::string_view backspace = "\b";                        ///< Backspace (8)
inline constexpr std::string_view tab = "\t";                              ///< Tab (9)
inline constexpr std::string_view space = " ";                             ///< the space bar (32)
inline constexpr std::string_view up = detail::extendedKey<pc::scan::Up>;  ///< Up arrow
inline constexpr std::string_view down = detail::extendedKey<pc::scan::Down>;      ///< Down arrow
inline constexpr std::string_view left = detail::extendedKey<pc::scan::Left>;      ///< Left arrow
inline constexpr std::string_view right = detail::extendedKey<pc::scan::Right>;    ///< Right arrow
inline constexpr std::string_view home = detail::extendedKey<pc::scan::Home>;      ///< Home
inline constexpr std::string_view end = detail::extendedKey<pc::scan::End>;        ///< End
inline constexpr std::string_view pageUp = detail::extendedKey<pc::scan::PgUp>;    ///< Page Up
inline constexpr std::string_view pageDown = detail::extendedKey<pc::scan::PgDn>;  ///< Page Down
inline constexpr std::string_view insert = detail::extendedKey<pc::scan::Ins>;     ///< Insert
inline constexpr std::string_view del = detail::extendedKey<pc::scan::Del>;        ///< Delete
inline constexpr std::string_view f1 = detail::extendedKey<pc::scan::F1>;          ///< F1
inline constexpr std::string_view f2 = detail::extendedKey<pc::scan::F1 + 1>;      ///< F2
inline constexpr std::string_view f3 = detail::extendedKey<pc::scan::F1 + 2>;      ///< F3
inline constexpr std::string_view f4 = detail::extendedKey<pc::scan::F1 + 3>;      ///< F4
inline constexpr std::string_view f5 = detail::extendedKey<pc::scan::F1 + 4>;      ///< F5
inline constexpr std::string_view f6 = detail::extendedKey<pc::scan::F1 + 5>;      ///< F6
inline constexpr std::string_view f7 = detail::extendedKey<pc::scan::F1 + 6>;      ///< F7
inline constexpr std::string_view f8 = detail::extendedKey<pc::scan::F1 + 7>;      ///< F8
inline constexpr std::string_view f9 = detail::extendedKey<pc::scan::F1 + 8>;      ///< F9
inline constexpr std::string_view f10 = detail::extendedKey<pc::scan::F10>;        ///< F10
inline constexpr std::string_view f11 = detail::extendedKey<pc::scan::F11>;        ///< F11
inline constexpr std::string_view f12 = detail::extendedKey<pc::scan::F12>;        ///< F12
}  // namespace key

/// Whether `key`, a result of Services::readKey, is a key without a character code (arrows,
/// function keys, Insert, Delete, Home, End, Page Up, Page Down, Alt combinations): two
/// characters, NUL and the scan code. The empty text (no key) is none.
constexpr bool isExtendedKey(std::string_view key) {
  return key.size() == 2 && key[0] == '\0';
}

/// The scan code of an extended key (72 for key::up, 59 for key::f1); 0 for any other text.
constexpr int scanCode(std::string_view key) {
  return isExtendedKey(key) ? static_cast<unsigned char>(key[1]) : 0;
}

}  // namespace svc
