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
#include "services/speaker.h"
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

  // ---- text and numbers (services.cpp) ----
  // Pure value functions: no activity for idle detection, nothing shown.

  // The text printNumber prints for `value`: a minus sign or a space, the number in up to 7
  // significant digits (plain, or d.ddddddE+xx beyond that), and a trailing space; " 5 ",
  // "-0.25 ", " 1E+07 ". Never an error.
  Text numberText(double value);
  // The one-character text of character code `code` (code page 437). Error 5 outside 0..255.
  Text charText(int code, Where where = Where::current());
  // The code of the first character of `text`, 0..255. Error 5 when the text is empty.
  int charCode(const Text& text, Where where = Where::current());
  // `text` with a..z made A..Z (upperText) or A..Z made a..z (lowerText); every other byte,
  // accented letters of code page 437 included, stays as it is. Never an error.
  Text upperText(const Text& text);
  Text lowerText(const Text& text);
  // The number at the start of `text`, read as inputNumberItem reads a typed item: leading
  // blanks skipped, then a decimal number (sign, digits, point, an E or D exponent) or &H, &O
  // or &B digits; reading stops at the first character that cannot continue it, and a text
  // without a number at its start is 0 ("12abc" is 12, "abc" is 0). Never an error.
  double textValue(const Text& text);

  // ---- sound (speaker.cpp) ----

  // Starts a tone of `frequency` Hz (37..32767) for `ticks` clock ticks (0..65535, fractions
  // allowed; 18.2 ticks are a second) and returns at once: the program goes on while it plays.
  // A tone still playing, from sound, beep or the ports, is replaced; 0 ticks stops it. The
  // pitch is the timer's, its rate 1193180 Hz divided by the nearest whole divisor (440 Hz
  // plays 439.97 Hz). Error 5 for a frequency or length out of range. Counts as activity.
  void sound(double frequency, double ticks, Where where = Where::current());

  // ---- ports (services.cpp) ----
  // writePort (above) writes `value` AND 255 to `port` AND 65535; readPort reads a byte. Both
  // count as activity, except the keyboard reads, which are polls. Never an error. The ports:
  //
  //  0x3C0     attribute controller: an index write (bits 0..4 the register, bit 5 kept but
  //            the picture is never blanked) and a data write take turns; reading 0x3DA makes
  //            the next write an index. Registers 0..15: the palette registers (AND 63, shown
  //            at once; the layer's palette record behind setColors stays as it was); 0x11:
  //            the border (overscan) register, which names the DAC register shown around the
  //            picture (0..255); 0x10, 0x12..0x14 are kept and read back but change nothing
  //            shown. Reads the index.
  //  0x3C1     read: the attribute register the index names.
  //  0x3C7     write: the DAC read index (the next three reads of 0x3C9 give red, green and
  //            blue, then the index moves on). Read: 3 after a write here, 0 after one to
  //            0x3C8.
  //  0x3C8     write: the DAC write index (see writePort); read: the write index.
  //  0x3C9     write: the next DAC component (AND 63); read: the next component of the read
  //            index's register.
  //  0x3DA     read: input status. Bit 3 (vertical retrace) and bit 0 go on at one read and off
  //            at the next, so that waiting for the start or the end of the retrace ends at
  //            once; each retrace begun counts as a 1/70 s frame of period time. Makes the
  //            next write to 0x3C0 an index.
  //  0x43      timer control word. Channel 2 (bits 6..7 = 2): bits 4..5 the access (1 low
  //            byte, 2 high byte, 3 low then high; 0 latches the count for reading), bits
  //            1..3 the mode; the channel stops until its count is written. Control words of
  //            channels 0 and 1 are ignored: the clock tick stays 18.2 per second.
  //  0x42      channel 2's count (0 stands for 65536); read: the count (or the latched one)
  //            in the same byte order.
  //  0x61      speaker gate: bit 0 lets channel 2 count, bit 1 connects the speaker. With both
  //            set and channel 2 loaded in mode 3 (the square wave), the speaker sounds at
  //            1193180 / count Hz until either changes; it replaces a tone playing and stops
  //            when the program ends. Read: bits 0..3 as written, bit 4 changes at every
  //            read (so a delay loop on it ends), bit 5 the channel's output.
  //  0x60      read: the scan code of the latest key pressed (releases are not seen); a read
  //            that finds no new key right after another such read waits for one, like
  //            readKey.
  //  0x64      read: keyboard status 0x14 (nothing waiting: the keys go to the type-ahead).
  //
  // Every other port is not modelled: a write is ignored and a read gives 0xFF, as a port no
  // card answers does.
  int readPort(int port);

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
  detail::Speaker speaker_{machine_};

  // Storage for the error report, reserved up front: error 7 must be reportable when no memory
  // is left.
  std::string reportSpace_;
};

}  // namespace svc
