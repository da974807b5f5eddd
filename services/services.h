#pragma once
// The service layer both programs are written against: text console and keyboard, numbers,
// strings and randomness, graphics and palette, arrays and pixel blocks. One Services object
// holds the whole machine state of one program and is changed only by these calls; the state
// itself lives in a few parts (console and keyboard, values and text table, graphics and
// palette, blocks), and every call goes through one rule: it counts as activity for idle
// detection (unless it is a poll or a pure value function), the graphics calls need a graphics
// mode, and what it changed is shown to the host when it returns.
//
// Every failing call raises an execution error: the report is written and the program ends by
// throwing ProgramEnded, which the runner catches. The `where` argument defaults to the call
// site; its line is the program position shown in the report.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/host.h"
#include "services/blocks.h"
#include "services/console.h"
#include "services/graphics.h"
#include "services/machine.h"
#include "services/types.h"
#include "services/values.h"

namespace svc {

namespace testhooks {
struct Access;
}

class Services {
 public:
  explicit Services(pc::Host& host);

  // The state a host shows.
  const pc::Screen& screen() const { return machine_.screen; }

  // From now on startProgram seeds the random generator from the clock (the seconds since
  // midnight as clockSeconds reads them) instead of leaving it in its fixed start state: a run
  // started at another time draws other numbers.
  void seedRandomAtStart() { values_.seedFromClock = true; }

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

  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

 private:
  friend struct testhooks::Access;

  // One service call: activity for idle detection, the body, then what it changed shown to the
  // host; an execution error raised by a part becomes the program's error report.
  template <class Body>
  auto call(Body&& body);
  // A call that only a graphics screen has: error 5 on the text screen.
  template <class Body>
  auto graphicsCall(Where where, Body&& body);

  detail::Machine machine_;
  detail::Graphics graphics_{machine_};
  detail::Console console_{machine_, graphics_};
  detail::Values values_{machine_};
  detail::Blocks blocks_{machine_, graphics_};

  // Storage for the error report, reserved up front: error 7 must be reportable when no memory
  // is left.
  std::string reportSpace_;
};

}  // namespace svc
