#pragma once
/// @file
/// The service layer a program is written against: text console and keyboard, numbers,
/// strings and randomness, graphics and palette, arrays and pixel blocks.
///
/// One Services object holds the whole machine state of one program and is changed only by
/// these calls; the state itself lives in a few parts (console and keyboard, values and text
/// table, graphics and palette, blocks), and every call goes through one rule: it counts as
/// activity for idle detection (unless it is a poll or a pure value function), the graphics
/// calls need a graphics mode, and what it changed is shown to the host when it returns.
///
/// Every failing call raises an execution error (the numbers are ErrorCode): the report is
/// written and the program ends by throwing ProgramEnded, which the runner catches. The `where`
/// argument defaults to the call site; its line is the program position shown in the report.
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

/// The machine of one program: a PC with a VGA display as its program sees it, shown on `host`.
///
/// A program receives it from runner::runProgram (or runner::runInPage) and calls startProgram
/// first. The screen starts as the 80x25 colour text screen (mode 0), the cursor hidden; the
/// graphics modes are 7 (320x200, 16 colours, a 40x25 grid of 8x8 cells) and 12 (640x480, 16
/// colours, an 80x30 grid of 8x16 cells). Rows and columns count from 1, row first; pixel
/// coordinates from 0, x from the left and y from the top.
///
/// Waiting: no output call waits. A call that reads keys or the clock and finds nothing new
/// right after another such read, with no other call in between, first has the host wait for
/// the next key or tick (the headless host moves its virtual clock on instead): a busy loop
/// costs no processor time and runs the same everywhere. Drawing takes no time on the screen,
/// but each call adds what it took on a period PC to Screen::busySeconds, which a host paces at
/// `--speed period`.
///
/// Calls are made from the program's one thread; each is complete when it returns, and the
/// host is handed the screen after every call that changed it.
class Services {
 public:
  /// The machine of a program shown on `host`, which outlives it. Programs get theirs from the
  /// runner.
  explicit Services(pc::Host& host);

  /// The state a host shows: the mode, cells or pixels, palette registers, DAC and cursor.
  const pc::Screen& screen() const { return machine_.screen; }

  /// From now on startProgram seeds the random generator from the clock (the seconds since
  /// midnight as clockSeconds reads them) instead of leaving it in its fixed start state: a run
  /// started at another time draws other numbers. The runner calls it for `--shuffle`.
  void seedRandomAtStart() { values_.seedFromClock = true; }

  // ---- start, end and errors (console.cpp) ----

  /// The first call of every program: the random generator in its fixed start state (or
  /// seeded, see seedRandomAtStart), the text table read from its start, rounding to nearest
  /// for all floating-point work, the function-key strings empty. Writes nothing; the screen
  /// stays the 80x25 text screen with colour 7 (light grey on black), cursor hidden.
  void startProgram();
  /// Closes every open file. No call opens one, so it has no effect (an activity, nothing more).
  void closeAllFiles();
  /// Ends the program in order: a graphics mode goes back to the 80x25 text screen (which
  /// clears it), the palette registers take their defaults, the cursor is hidden; throws
  /// ProgramEnded, which the runner turns into exit status 0. The host shows the final screen
  /// and lets a tone still playing end.
  [[noreturn]] void endProgram();
  /// Reports a failed statement and ends the program: back to the text screen (a graphics
  /// screen is cleared, the palette reset), colour 7, endLine, then "Error N at pgm-ctr: L"
  /// with `code` N (an ErrorCode, or any other number) and L the line of `where`; codes of 256
  /// and more show "Error N" alone. Throws ProgramEnded carrying the code and the report line:
  /// the runner's exit status is then 1, and the host shows the report (headless: the dump's
  /// "error" and "report"). Every failing call of this class ends here.
  [[noreturn]] void raiseExecutionError(int code, Where where = Where::current());

  // ---- console and keyboard (console.cpp) ----
  //
  // The console is a grid of cells over the current mode (80x25 text, 40x25 in mode 7, 80x30
  // in mode 12). The text window is every row but the last: writing past its end scrolls it,
  // and the bottom row never scrolls. Every byte is a glyph of code page 437: control codes
  // (7, 8, 10, 13...) are drawn, never acted on.

  /// Clears the screen and puts the cursor at row 1, column 1. Text mode: every cell of every
  /// row, the bottom one included, becomes a space in the current colours (the background
  /// colour fills the screen). Graphics: every pixel inside the viewport becomes colour 0;
  /// pixels outside keep theirs. Never an error.
  void clearScreen(Where where = Where::current());
  /// The colours of what is written next; an omitted argument keeps its value.
  ///
  /// Text mode: `foreground` 0..31, 16..31 meaning colour f-16 blinking; `background` 0..15,
  /// of which only b mod 8 is stored (8..15 show as 0..7). Outside those ranges: error 5
  /// (ErrorCode::errorRange); a valid foreground takes effect even when the background then
  /// fails.
  ///
  /// Graphics: the text colour becomes `foreground` AND 15; a `background` makes palette
  /// register 0 (and the layer's record of it) `background` AND 63 and the border black, so
  /// every colour-0 pixel on the screen, cleared areas and the background of every character
  /// cell, shows DAC register `background` at once. Never an error there.
  void setColors(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                 Where where = Where::current());
  /// Places the cursor; an omitted argument keeps its value. `row` 1..rows (the bottom row
  /// included), `column` 1..columns of the current grid, else error 5 and the failing
  /// argument changes nothing. The host sees the cursor move at once.
  void moveCursor(std::optional<int> row, std::optional<int> column = std::nullopt,
                  Where where = Where::current());
  /// Writes `text` at the cursor in the current colours; the cursor stays behind it.
  ///
  /// A text that fits in a row but not in what is left of it starts on the next row (an
  /// endLine first); a longer text is written from the cursor and wraps. Past the last column
  /// the cursor goes to column 1 of the next row; on the last window row or the bottom row the
  /// window scrolls instead, and after the last character of a text that scroll waits until
  /// the next write or endLine (so a full last row does not scroll by itself). Scrolling in
  /// text mode fills the new row with spaces in the current colours; in a graphics mode the
  /// window's pixel rows move up one cell height across the whole width, and the new row is
  /// colour 0. In graphics modes a character replaces its whole cell (the glyph in the text
  /// colour on colour 0), and text is not clipped by the viewport. Never an error.
  void printText(const Text& text);
  /// Writes `value` as printText does, in the console's number format: a space or "-", the
  /// digits (whole numbers of up to 7 digits plainly, at most 7 significant digits), and a
  /// trailing space: 5 prints " 5 ", -3 prints "-3 ", 32767 prints " 32767 ".
  void printNumber(double value);
  /// Finishes the line: the cursor goes to column 1 of the next row; on the last window row or
  /// the bottom row the window scrolls instead (a waiting scroll is done first). endLine on
  /// row 25 of a text screen, or on the last row of a graphics one, therefore scrolls the
  /// window, and on a graphics screen that moves the picture up with the text.
  void endLine();
  /// Takes the oldest key press from the type-ahead queue without waiting: "" when none is
  /// queued; a key with a character code c (1..255) as the one-character text c (letters as
  /// typed; Enter 13, Esc 27, Backspace 8, Tab 9, Space 32); a key without one (arrows, function
  /// keys, Insert, Delete, Home, End, Page Up, Page Down, Alt combinations) as two characters,
  /// NUL and the key's scan code: Up is `"\0H"` (0, 72), F1 is 0, 59. Compare the result with
  /// the names in svc::key (key::up, key::enter); isExtendedKey tells the two-character kind
  /// apart and scanCode gives its code. Note that `Text("\0H")` is empty: build such texts
  /// with their length, as svc::key does.
  ///
  /// A poll: an empty result right after another empty poll, with no other call in between,
  /// first waits for the next key or tick (a loop polling for a key costs no processor time).
  /// The host queues keys as they are pressed (a window or terminal takes some for itself:
  /// Alt+Enter, the recording keys; see `--help`).
  Text readKey();
  /// Reads one typed line. Writes `prompt`, then "? " unless `noQuestionMark`, shows the cursor
  /// and takes keys, waiting for each: Enter ends the line; Backspace and Left erase the last
  /// character typed (the cursor steps back, also onto the row above); Esc erases all of them;
  /// any other key appends its character code (0 for keys without one, shown blank) while
  /// fewer than 255 are typed, echoed with printText's wrap and scroll rules (but not its
  /// fit rule). Then the cursor is hidden, and endLine unless `stayOnLine`. The line is read by
  /// inputNumberItem and inputTextItem, from its start. Waits as long as the user types.
  void inputLine(const std::optional<Text>& prompt = std::nullopt, bool noQuestionMark = false,
                 bool stayOnLine = false);
  /// The next number of the typed line: blanks skipped, then an optional sign, digits with at
  /// most one point and an exponent (E or D, capped at 9999), or &H hexadecimal, &B binary,
  /// &O (or & alone) octal digits; reading stops where the number cannot go on, then blanks and
  /// one comma are skipped. No number gives 0: "12abc" is 12, "abc" and "" are 0, "4.5" is 4.5.
  /// Never an error (storing the result into an integer with toInteger may be error 6).
  double inputNumberItem();
  /// The next text item of the typed line: blanks skipped; a quoted item is the text up to the
  /// closing quote (or the line's end), then blanks and one comma are skipped; otherwise the
  /// item is everything up to the next comma (skipped) or the end, trailing spaces included:
  /// " Y" gives "Y", "Y " gives "Y ", "Y,N" gives "Y". Never an error.
  Text inputTextItem();
  /// The bell: starts a tone of 1193180/1492 Hz (about 800 Hz) for about a quarter second
  /// (144 x 2048 timer counts) on the host, then waits until the clock has ticked 8 times
  /// (0.38..0.44 s): the program stops for those 8 ticks, and the tone has ended when it
  /// returns. A host without sound keeps the wait; the headless dump counts the beeps.
  void beep();
  /// Waits until the clock ticks once (at most 1/18.2 s): pace for animations that would
  /// otherwise be too fast to follow. The host sleeps (headless: its clock moves on one tick).
  void waitNextTick();

  // ---- numbers, strings, randomness, clock, text table (values.cpp) ----
  //
  // Integers are 16-bit (-32768..32767); other numbers are single precision when stored and
  // computed in extended precision. The pure value functions here (all but nextRandom,
  // clockSeconds, readTextItem and rewindTextTable) are no activity and show nothing.

  /// `value` rounded to the nearest whole number, halves to even (2.5 is 2, 3.5 is 4, -2.5 is
  /// -2): how a number is stored into an integer. Outside -32768..32767 (32767.5 included):
  /// error 6 (errorOverflow).
  std::int16_t toInteger(double value, Where where = Where::current());
  /// A whole-number result as a 16-bit integer: error 6 outside -32768..32767. Guard integer
  /// arithmetic with it: `i = s.checkInteger(i + 1)`.
  std::int16_t checkInteger(long long value, Where where = Where::current());
  /// `a` / `b` truncated toward zero: error 11 (errorDivisionByZero) when `b` is 0, error 6
  /// when the quotient leaves the integer range (-32768 / -1).
  std::int16_t integerDivide(int a, int b, Where where = Where::current());
  /// The remainder of `a` / `b`, with the sign of `a`: error 11 when `b` is 0.
  std::int16_t integerRemainder(int a, int b, Where where = Where::current());
  /// `value` stored into a single-precision variable (rounded to nearest): error 6 when it
  /// overflows that format.
  float toSingle(long double value, Where where = Where::current());
  /// `a` / `b` in extended precision: error 11 when `b` is 0, error 6 when the quotient
  /// overflows.
  long double divide(long double a, long double b, Where where = Where::current());
  /// The greatest whole number not above `value`: 3.7 is 3, -3.2 is -4, -0.5 is -1.
  double floorValue(double value);
  /// The random generator: for `x` > 0 the next value in [0, 1); for 0 the last value again;
  /// for `x` < 0 the generator is first reseeded from the single-precision bit pattern of `x`
  /// (so -1 always restarts one sequence). Its state starts fixed at startProgram, so a program
  /// draws the same numbers every run: the first values are 0.9686..., 0.2017..., 0.5195...
  /// (floorValue of 100 times them: 96, 20, 51), unless the user asked for `--shuffle`.
  double nextRandom(double x);
  /// Seconds since midnight by the PC clock: the tick count (about 18.2 a second, back to 0 at
  /// midnight) times 65536 / 1193180, so it moves in steps of about 0.055 s. A poll: the same
  /// reading right after another one, with no other call in between, first waits for the next
  /// tick. The host's clock: local time in a window or terminal, `--clock` headless (noon by
  /// default).
  double clockSeconds();
  /// Compares the bytes of `a` and `b` as unsigned numbers; where one is the start of the
  /// other, the shorter is less. Exact and case-sensitive: "Y" and "y" are not equal.
  Order compareStrings(const Text& a, const Text& b);
  /// At most `length` characters of `text` from position `start` (1-based); empty when
  /// `start` lies beyond the end. Error 5 when `start` < 1 or `length` < 0.
  Text substring(const Text& text, int start, int length, Where where = Where::current());
  /// The number of characters (bytes) of `text`.
  int textLength(const Text& text);
  /// The 1-based position of the first `find` in `text` at or after `start`, or 0 (also when
  /// `text` is empty or `start` lies beyond it); an empty `find` gives `start`. Error 5 when
  /// `start` < 1.
  int findText(int start, const Text& text, const Text& find, Where where = Where::current());
  /// The program's built-in text table, in its stored form: items separated by commas or
  /// carriage returns (13), the table ended by byte 26 (or by its last byte). Given once,
  /// before startProgram; the read position goes to its start. No activity.
  void defineTextTable(std::string_view bytes);
  /// The next item of the text table: spaces and tabs skipped; a quoted item is every byte up
  /// to the closing quote (commas included) or a carriage return, and the rest up to the next
  /// comma or return is skipped; otherwise the item runs to the next comma or return (both
  /// consumed), trailing spaces removed. Error 4 (errorTextTable) at the table's end.
  Text readTextItem(Where where = Where::current());
  /// Reads the text table from its first item again.
  void rewindTextTable();

  // ---- graphics (graphics.cpp) ----
  //
  // A graphics screen holds a colour index 0..15 per pixel. Index i shows DAC register
  // palette[i] (the 16 palette registers, 0..63), and DAC register n shows red, green and blue
  // of 0..63 each: changing a register changes every pixel that shows it at once, with
  // nothing redrawn. Colours are taken AND 15 and are never an error. Mode 13 differs: see
  // setScreenMode. Coordinates are numbers
  // rounded to the nearest integer, halves to even; (x, y) is the pixel at the viewport's
  // origin plus (x, y), and what falls outside the viewport is clipped, never an error. The
  // drawing calls (setViewport to fillRegion) are error 5 on the text screen.

  /// Switches to graphics mode `mode`: 7 (320x200, the 40x25 grid of 8x8 cells), 12 (640x480,
  /// 80x30 of 8x16 cells) or 13 (320x200 in 256 colours, below); any other value is error 5. A new
  /// mode clears the screen to colour 0, puts the cursor at row 1, column 1 and loads the mode's
  /// palette and DAC: in both, indices 0..15 show the 16 standard PC colours. Mode 12 points
  /// palette register i at the EGA colours of DAC 0..63 (0, 1, 2, 3, 4, 5, 20, 7, 56..63); mode 7
  /// points registers 0..7 at DAC 0..7 and 8..15 at DAC 16..23, each holding the standard colour.
  /// The mode on screen already clears nothing and keeps palette, DAC and cursor. Either way the
  /// text colour becomes 15 and the viewport the whole screen with origin (0, 0). The host is shown
  /// the new screen at once.
  ///
  /// Mode 13 is 320x200 pixels in 256 colours with the 40x25 grid of 8x8 cells (default circle
  /// aspect 5/6, as in mode 7). There a pixel holds 0..255 and shows that DAC register itself:
  /// colour arguments are taken AND 255 instead of 15, pixelColor gives 0..255, and the palette
  /// registers change nothing shown but the border (register 0x11 of the attribute controller,
  /// see readPort). Its DAC starts as the PC's: 0..15 the standard colours, 16..31 a grey ramp,
  /// 32..247 24 hues from blue through red, yellow, green and cyan at three saturations for
  /// each of three intensities, 248..255 black. setPaletteEntry(register, colour) sets DAC
  /// register `register` AND 255 to colour = blue x 65536 + green x 256 + red, each AND 63. A
  /// pixel block there is its width x 8 and its height (16-bit little-endian), then one byte per
  /// pixel, row by row: 4 + width x height bytes; placeBlock's inverse is 255 - c.
  void setScreenMode(int mode, Where where = Where::current());
  /// Points palette register `reg` AND 15 at DAC register `colour` AND 63, at once; register 0
  /// sets the border as well. `colour` -1 does nothing. (255, 64) makes colour 15 show DAC 0.
  /// Never an error; on the text screen it re-points the 16 text colours the same way.
  void setPaletteEntry(int reg, int colour);
  /// Writes `value` to an I/O port. Modelled are the VGA DAC's: 0x3C8 takes the index of the
  /// DAC register to write (`value` AND 255) and starts at red; each write to 0x3C9 gives the
  /// next of red, green and blue (`value` AND 63), and with blue the register takes all three
  /// at once (every pixel showing it changes) and the index moves on (255 to 0). So one index
  /// write and 3k data writes set k registers in a row. `port` is taken AND 65535 and `value`
  /// AND 255; the other ports modelled (the attribute controller, the timer and the speaker)
  /// are listed at readPort, and a write to any other does nothing. Never an error.
  void writePort(int port, int value);
  /// The viewport, the rectangle that clips all drawing: corners in either order, inclusive.
  /// With `absolute` coordinates stay screen coordinates; without it (0, 0) is its top left
  /// corner (x1, y1), and every drawing call, pixelColor, captureBlock and placeBlock take
  /// their coordinates from there. Error 5, changing nothing, when x1 = x2 or y1 = y2, a value
  /// is negative, or the rectangle leaves the screen. Console text ignores the viewport, and
  /// clearScreen clears only inside it. setScreenMode resets it to the whole screen.
  void setViewport(int x1, int y1, int x2, int y2, bool absolute, Where where = Where::current());
  /// The outline of a circle or ellipse around (x, y) in `colour`, clipped to the viewport
  /// (the centre may lie outside it); the inside is not touched. `aspect` is the height over
  /// the width, by default the mode's (5/6 in mode 7, 1 in mode 12): below 1 the horizontal
  /// radius is `radius` and the vertical one radius x aspect, from 1 up the vertical one is
  /// `radius` and the horizontal one radius / aspect, each rounded, and 0 taken as 1 (so radius
  /// 0 plots the four pixels next to the centre). Radius 10 with aspect 0.5 is 21 pixels wide
  /// and 11 high. A radius of 6554 or more draws nothing. Never an error in graphics modes.
  void drawCircle(double x, double y, double radius, int colour,
                  std::optional<double> aspect = std::nullopt, Where where = Where::current());
  /// Fills the rectangle with corners (x1, y1) and (x2, y2), in either order and inclusive,
  /// with `colour` (`shape` filledBox), draws its outline (outlineBox) or the straight line
  /// from one point to the other (plainLine); see LineShape. What lies outside the viewport is
  /// clipped, never an error: (0, 0)-(320, 10) in mode 7 fills x 0..319, y 0..10.
  void drawLine(double x1, double y1, double x2, double y2, int colour, LineShape shape,
                Where where = Where::current());
  /// Sets the pixel at (x, y) to `colour` AND 15 (50 draws 2, 47 draws 15); outside the
  /// viewport nothing happens.
  void setPixel(double x, double y, int colour, Where where = Where::current());
  /// The colour index 0..15 of the pixel at (x, y), or -1 outside the viewport (x 320 in mode
  /// 7). A character's pixels read as the text colour they were drawn in, the rest of its cell
  /// as 0. A read costs period time (its four planes read one by one) but shows nothing.
  int pixelColor(double x, double y, Where where = Where::current());
  /// Flood fill: from the pixel at (x, y), every pixel of the viewport reachable through
  /// horizontal and vertical neighbours without crossing `border` AND 15 becomes `paint` AND
  /// 15 (pixels of other colours inside are painted over). Nothing when the seed lies outside
  /// the viewport or has the border colour. Error 201 (errorFillStorage) when the fill's
  /// working storage for pending runs is used up; with `paint` equal to `border` (a region
  /// painted in its outline's colour) it never is.
  void fillRegion(double x, double y, int paint, int border, Where where = Where::current());

  // ---- text and numbers (services.cpp) ----
  // Pure value functions: no activity for idle detection, nothing shown.

  /// The text printNumber prints for `value`: a minus sign or a space, the number in up to 7
  /// significant digits (plain, or d.ddddddE+xx beyond that), and a trailing space; " 5 ",
  /// "-0.25 ", " 1E+07 ". Never an error.
  Text numberText(double value);
  /// The one-character text of character code `code` in code page 437, the control codes and 0
  /// included. Error 5 (errorRange) outside 0..255.
  Text charText(int code, Where where = Where::current());
  /// The code of the first character of `text`, 0..255 (the rest of the text is not read).
  /// Error 5 (errorRange) when the text is empty.
  int charCode(const Text& text, Where where = Where::current());
  /// `text` with a..z made A..Z (upperText) or A..Z made a..z (lowerText); every other byte,
  /// accented letters of code page 437 included, stays as it is. Never an error.
  /// @{
  Text upperText(const Text& text);
  Text lowerText(const Text& text);
  /// @}
  /// The number at the start of `text`, read as inputNumberItem reads a typed item: leading
  /// blanks skipped, then a decimal number (sign, digits, point, an E or D exponent) or &H, &O
  /// or &B digits; reading stops at the first character that cannot continue it, and a text
  /// without a number at its start is 0 ("12abc" is 12, "abc" is 0). Never an error.
  double textValue(const Text& text);

  // ---- sound (speaker.cpp) ----

  /// Starts a tone of `frequency` Hz (37..32767) for `ticks` clock ticks (0..65535, fractions
  /// allowed; 18.2 ticks are a second) and returns at once: the program goes on while it plays.
  /// A tone still playing, from sound, beep or the ports, is replaced; 0 ticks stops it. The
  /// pitch is the timer's, its rate 1193180 Hz divided by the nearest whole divisor (440 Hz
  /// plays 439.97 Hz). Error 5 for a frequency or length out of range. Counts as activity.
  void sound(double frequency, double ticks, Where where = Where::current());

  // ---- ports (services.cpp) ----

  /// Reads a byte from `port` AND 65535. writePort (above) writes `value` AND 255 to `port` AND
  /// 65535. Both count as activity, except the keyboard reads, which are polls. Never an error.
  /// The ports:
  ///
  /// @verbatim
  ///  0x3C0     attribute controller: an index write (bits 0..4 the register, bit 5 kept but
  ///            the picture is never blanked) and a data write take turns; reading 0x3DA makes
  ///            the next write an index. Registers 0..15: the palette registers (AND 63, shown
  ///            at once; the layer's palette record behind setColors stays as it was); 0x11:
  ///            the border (overscan) register, which names the DAC register shown around the
  ///            picture (0..255); 0x10, 0x12..0x14 are kept and read back but change nothing
  ///            shown. Reads the index.
  ///  0x3C1     read: the attribute register the index names.
  ///  0x3C7     write: the DAC read index (the next three reads of 0x3C9 give red, green and
  ///            blue, then the index moves on). Read: 3 after a write here, 0 after one to
  ///            0x3C8.
  ///  0x3C8     write: the DAC write index (see writePort); read: the write index.
  ///  0x3C9     write: the next DAC component (AND 63); read: the next component of the read
  ///            index's register.
  ///  0x3DA     read: input status. Bit 3 (vertical retrace) and bit 0 go on at one read and off
  ///            at the next, so that waiting for the start or the end of the retrace ends at
  ///            once; each retrace begun counts as a 1/70 s frame of period time. Makes the
  ///            next write to 0x3C0 an index.
  ///  0x43      timer control word. Channel 2 (bits 6..7 = 2): bits 4..5 the access (1 low
  ///            byte, 2 high byte, 3 low then high; 0 latches the count for reading), bits
  ///            1..3 the mode; the channel stops until its count is written. Control words of
  ///            channels 0 and 1 are ignored: the clock tick stays 18.2 per second.
  ///  0x42      channel 2's count (0 stands for 65536); read: the count (or the latched one)
  ///            in the same byte order.
  ///  0x61      speaker gate: bit 0 lets channel 2 count, bit 1 connects the speaker. With both
  ///            set and channel 2 loaded in mode 3 (the square wave), the speaker sounds at
  ///            1193180 / count Hz until either changes; it replaces a tone playing and stops
  ///            when the program ends. Read: bits 0..3 as written, bit 4 changes at every
  ///            read (so a delay loop on it ends), bit 5 the channel's output.
  ///  0x60      read: the scan code of the latest key pressed (releases are not seen); a read
  ///            that finds no new key right after another such read waits for one, like
  ///            readKey.
  ///  0x64      read: keyboard status 0x14 (nothing waiting: the keys go to the type-ahead).
  /// @endverbatim
  ///
  /// Every other port is not modelled: a write is ignored and a read gives 0xFF, as a port no
  /// card answers does.
  int readPort(int port);

  // ---- arrays and pixel blocks (blocks.cpp) ----
  //
  // An Array has an element size and an index range; arrays of computed bounds get their
  // storage from allocateArray (always after checkArrayUnallocated). A pixel block is a
  // screen rectangle stored in an array's bytes: its width and height (16-bit little-endian),
  // then for each pixel row the rows of planes 3, 2, 1 and 0, each ceil(w/8) bytes with the
  // leftmost pixel in the top bit. pixelBlockBytes gives its size.

  /// Error 10 (errorAllocated) when `array` already has storage; otherwise nothing. The first
  /// half of allocating an array with computed bounds.
  void checkArrayUnallocated(const Array& array, Where where = Where::current());
  /// Gives `array` zero-filled storage for indices `lower`..`upper`. Error 10 when it has
  /// storage already; error 9 (errorBounds) when `upper` < `lower`, when either lies outside
  /// -32768..32767, for more than 32768 elements or more than 65535 bytes; error 7
  /// (errorNoMemory) when no memory is left.
  void allocateArray(Array& array, int lower, int upper, Where where = Where::current());
  /// The bytes of element `index` of `array` (elementSize of them, to read and write). Error 9
  /// when the array has no storage or `index` lies outside lower..upper.
  std::span<std::uint8_t> arrayElement(Array& array, int index, Where where = Where::current());
  /// Copies the rectangle with corners (x1, y1) and (x2, y2) (either order, inclusive,
  /// viewport coordinates) into the start of `array`'s storage as a pixel block; the screen is
  /// not changed. Error 5, copying nothing, on the text screen, when a corner lies outside the
  /// viewport (no clipping), or when the array's storage is smaller than
  /// pixelBlockBytes(width, height): (50, 0)-(250, 8) needs 940 bytes. Costs period time but
  /// shows nothing.
  void captureBlock(double x1, double y1, double x2, double y2, Array& array,
                    Where where = Where::current());
  /// Draws the pixel block held in `array` with its top left corner at (x, y), each pixel
  /// combined with the one under it by `action` (BlockAction): 0 exclusive or, 1 or, 2 and, 3
  /// the block's colour replaces the screen's, 4 its inverse (15 - c) does. Error 5, drawing
  /// nothing, on the text screen, for an action outside 0..4, when (x, y) or the block's far
  /// corner lies outside the viewport (the whole block must fit, it is never clipped: a 201
  /// pixels wide block fits at x 119 in mode 7, not at 120), or when the array holds no block
  /// (no storage, or fewer bytes than the block's size says).
  void placeBlock(double x, double y, Array& array, int action, Where where = Where::current());

  Services(const Services&) = delete;             ///< One machine per program: not copied.
  Services& operator=(const Services&) = delete;  ///< Not assigned.

 private:
  friend struct testhooks::Access;

  // One service call: activity for idle detection, the body, then what it changed shown to the
  // host; an execution error raised by a part becomes the program's error report.
  template <class Body>
  auto call(Body&& body);
  // A call that only a graphics screen has: error 5 on the text screen.
  template <class Body>
  auto graphicsCall(Where where, Body&& body);
  // What the end of a run does first, by the program or by an error: silence, the text screen
  // with its default palette and no cursor, all of it to be shown again.
  void leaveProgramScreen();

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
