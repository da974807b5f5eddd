#pragma once
// The service layer both programs are written against: text console and keyboard, numbers,
// strings and randomness, graphics and palette, arrays and pixel blocks. One Services object
// holds the whole machine state of one program and is changed only by these calls.
//
// Every failing call raises an execution error: the report is written and the program ends by
// throwing ProgramEnded, which the runner catches. The `where` argument defaults to the call
// site; its line is the program position shown in the report.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/host.h"

namespace svc {

using Text = std::string;  // a byte string in code page 437
using Where = std::source_location;

// Thrown by endProgram and raiseExecutionError to unwind the program to its runner; it carries
// how the program ended.
struct ProgramEnded : pc::Outcome {};

// Result of compareStrings.
enum class Order { Less, Equal, Greater };

// The only drawLine shape the programs use.
enum class LineShape { FilledBox };
inline constexpr LineShape filledBox = LineShape::FilledBox;

// placeBlock actions.
enum BlockAction { blockXor = 0, blockOr = 1, blockAnd = 2, blockReplace = 3, blockInvert = 4 };

// An array variable of a program. Storage is empty until the array is allocated; arrays with
// fixed bounds get their storage when they are declared.
struct Array {
  explicit Array(int elementSize) : elementSize(elementSize) {}
  Array(int elementSize, int lower, int upper)
      : elementSize(elementSize),
        lower(static_cast<std::int16_t>(lower)),
        upper(static_cast<std::int16_t>(upper)),
        storage(static_cast<std::size_t>(upper - lower + 1) * elementSize) {}

  int elementSize;  // bytes per element: 2 for integers, 4 for single-precision numbers
  std::int16_t lower = 0, upper = -1;
  std::vector<std::uint8_t> storage;  // count x elementSize bytes, empty when not allocated
};

class Services {
 public:
  explicit Services(pc::Host& host);

  // The state a host shows.
  const pc::Screen& screen() const { return screen_; }

  // ---- start, end and errors (console.cpp) ----
  void startProgram();
  void closeAllFiles();
  [[noreturn]] void endProgram();
  [[noreturn]] void raiseExecutionError(int code, Where where = Where::current());

  // ---- console and keyboard (console.cpp) ----
  void clearScreen(Where where = Where::current());
  void setColors(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                 Where where = Where::current());
  void moveCursor(std::optional<int> row, std::optional<int> column = std::nullopt,
                  Where where = Where::current());
  void printText(const Text& text);
  void printNumber(double value);
  void endLine();
  Text readKey();
  void inputLine(const std::optional<Text>& prompt = std::nullopt, bool noQuestionMark = false,
                 bool stayOnLine = false);
  double inputNumberItem();
  Text inputTextItem();
  void beep();
  // Pace for animations that would otherwise be too fast to follow: returns at the next tick.
  void waitNextTick();

  // ---- numbers, strings, randomness, clock, text table (values.cpp) ----
  std::int16_t toInteger(double value, Where where = Where::current());
  // A 16-bit integer result: error 6 outside -32768..32767.
  std::int16_t checkInteger(long long value, Where where = Where::current());
  std::int16_t integerDivide(int a, int b, Where where = Where::current());
  std::int16_t integerRemainder(int a, int b, Where where = Where::current());
  // A number stored into a single-precision variable: error 6 when it overflows.
  float toSingle(long double value, Where where = Where::current());
  long double divide(long double a, long double b, Where where = Where::current());
  double floorValue(double value);
  double nextRandom(double x);
  double clockSeconds();
  Order compareStrings(const Text& a, const Text& b);
  Text substring(const Text& text, int start, int length, Where where = Where::current());
  int textLength(const Text& text);
  int findText(int start, const Text& text, const Text& find, Where where = Where::current());
  // The program's built-in text table, in its stored form; given once, before startProgram.
  void defineTextTable(std::string_view bytes);
  Text readTextItem(Where where = Where::current());
  void rewindTextTable();

  // ---- graphics (graphics.cpp) ----
  void setScreenMode(int mode, Where where = Where::current());
  void setPaletteEntry(int reg, int colour);
  void writePort(int port, int value);
  void setViewport(int x1, int y1, int x2, int y2, bool absolute, Where where = Where::current());
  void drawCircle(double x, double y, double radius, int colour,
                  std::optional<double> aspect = std::nullopt, Where where = Where::current());
  void drawLine(double x1, double y1, double x2, double y2, int colour, LineShape shape,
                Where where = Where::current());
  void setPixel(double x, double y, int colour, Where where = Where::current());
  int pixelColor(double x, double y, Where where = Where::current());
  void fillRegion(double x, double y, int paint, int border, Where where = Where::current());

  // ---- arrays and pixel blocks (blocks.cpp) ----
  void checkArrayUnallocated(const Array& array, Where where = Where::current());
  void allocateArray(Array& array, int lower, int upper, Where where = Where::current());
  std::span<std::uint8_t> arrayElement(Array& array, int index, Where where = Where::current());
  void captureBlock(double x1, double y1, double x2, double y2, Array& array,
                    Where where = Where::current());
  void placeBlock(double x, double y, Array& array, int action, Where where = Where::current());

  // Working storage of fillRegion, in pending runs; beyond it the fill fails with error 201.
  // The default is far above what a 640x480 screen needs.
  void setFillStorage(std::size_t runs) { fillLimit_ = runs; }

 private:
  // ---- shared helpers (console.cpp) ----
  // Idle detection. Every call that changes machine state or output calls touch(); pure value
  // functions (toInteger, substring, compareStrings, ...) do not. A key poll that finds nothing
  // right after another such poll, or a clock read right after another with the tick count
  // unchanged, asks the host to wait first: the program sees what a busy loop would have seen.
  void touch() { poll_ = Poll::None; }
  // Something visible changed: the host is shown the screen, then the changes are emptied.
  void changed() {
    ++screen_.version;
    host_.update(screen_);
    screen_.changes.clear();
  }
  void waitHost(pc::WaitFor what) {  // host_.wait, then the changes it was handed are emptied
    host_.wait(what, screen_);
    screen_.changes.clear();
  }
  void takeKeys();  // moves the host's key presses into the type-ahead queue
  void writeChars(std::string_view chars);  // the writing rules, without the fit rule
  void scrollWindow();
  void putCell(int row, int column, std::uint8_t ch);  // one cell in the current attribute
  void eraseTyped();  // line input: drop the last typed character and blank its cell
  bool graphicsMode() const { return screen_.mode != 0; }
  void setTextMode();  // the start-up text screen, cleared, default palette and DAC

  // ---- values internals (values.cpp) ----
  void resetRandom();  // the start-up seed, and the value nextRandom(0) repeats

  // ---- graphics internals (graphics.cpp) ----
  void graphicsWriteCell(int row, int column, std::uint8_t ch);
  void graphicsScroll();
  void graphicsClear();
  void graphicsSetColors(std::optional<int> foreground, std::optional<int> background);
  void enterGraphicsMode(int mode);  // frame buffer cleared, the mode's palette and DAC
  bool toPixel(double x, double y, int& px, int& py) const;  // inside the viewport?

  pc::Host& host_;
  pc::Screen screen_;

  // Console.
  std::uint8_t attribute_ = 7;
  std::deque<pc::KeyEvent> typeAhead_;  // at most kTypeAhead events
  static constexpr std::size_t kTypeAhead = 15;
  std::string line_;  // the typed line
  std::size_t readPosition_ = 0;
  std::array<std::string, 12> functionKeys_;

  // Idle detection: what the previous call was, so a repeated idle poll can wait.
  enum class Poll { None, EmptyKey, Clock };
  Poll poll_ = Poll::None;
  std::uint32_t lastTicks_ = 0;

  // Values.
  std::uint32_t randomState_ = 0;
  double lastRandom_ = 0;  // both set by resetRandom
  std::string textTable_;
  std::size_t tablePosition_ = 0;

  // Graphics.
  int textColour_ = 15;
  std::array<std::uint8_t, 17> paletteRecord_{};
  int dacWriteIndex_ = 0;
  int dacComponent_ = 0;  // 0 red, 1 green, 2 blue
  std::array<std::uint8_t, 3> dacPending_{};
  struct Viewport {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive, screen pixels
    int originX = 0, originY = 0;
  } viewport_;
  std::size_t fillLimit_ = 1u << 20;  // pending runs fillRegion may hold before error 201

  // Storage for the error report, reserved up front: error 7 must be reportable when no memory
  // is left.
  std::string reportSpace_;
};

}  // namespace svc
