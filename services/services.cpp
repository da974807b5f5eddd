// The façade: every call of the programs, each through the one call rule, and the start, end
// and execution error report of a program.
#include "services/services.h"

#include <cfenv>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "pc/palette_tables.h"

namespace svc {

// Carries the programs' calls to the console, values, speaker, graphics and block parts, and turns
// their execution errors into the end of the program. Most calls hand a lambda to call(), which
// resets idle detection, runs it and shows the screen if a show is due; graphicsCall() first
// requires a graphics mode. A part fails by throwing ExecutionError, which call() catches and
// passes to raiseExecutionError(), and that leaves by throwing ProgramEnded. Polls go round
// call(), because its reset would hide that the previous call was a poll too.
template <class Body>
auto Services::call(Body&& body) {
  machine_.noteActivity();
  try {
    // A void result cannot be held in a variable, so the two kinds of body need separate branches,
    // chosen at compile time.
    if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
      body();
      machine_.show();
    } else {
      // Held until the show is done, so the host has the new picture before the program acts on
      // the result.
      auto result = body();
      machine_.show();
      return result;
    }
  } catch (const detail::ExecutionError& e) {
    // Leaves by throwing, so a body with a result needs no return value on this path.
    raiseExecutionError(e.code, e.where);
  }
}

template <class Body>
auto Services::graphicsCall(Where where, Body&& body) {
  return call([&] {
    // Tested inside the lambda: thrown outside call(), the error would miss the handler that turns
    // it into a report.
    if (!machine_.graphicsMode()) detail::fail(5, where);
    return body();
  });
}

Services::Services(pc::Host& host) : machine_(host) {
  // Matches the report buffer's size, so that the assignment in raiseExecutionError() finds its
  // room already there.
  reportSpace_.reserve(64);
}

// ---- start, end and errors ----

void Services::startProgram() {
  call([&] {
    // Coordinates are rounded with std::nearbyint, which follows this mode: halves go to even, 2.5
    // to 2 and 3.5 to 4.
    std::fesetround(FE_TONEAREST);
    values_.startProgram();
    console_.startProgram();
  });
}

void Services::closeAllFiles() {
  // The empty body still counts as activity and shows whatever is due.
  call([] {});
}

// Shared by the normal end and the error report. It only marks the show as due; the caller must
// call show() once its own output is written.
void Services::leaveProgramScreen() {
  machine_.noteActivity();
  speaker_.silence();
  if (machine_.graphicsMode()) console_.setTextMode();
  // Puts back the default registers, so that colours the program set do not tint what is shown
  // after it.
  machine_.screen.palette = pc::kDefaultPalette;
  machine_.screen.cursorShown = false;
  machine_.changedEverything();
}

void Services::endProgram() {
  leaveProgramScreen();
  machine_.show();
  throw ProgramEnded{};
}

// Also called directly by functions that do not use call(). The text screen must be back before
// the report is written, and the show must come before the throw, since nothing after it runs
// here.
void Services::raiseExecutionError(int code, Where where) {
  leaveProgramScreen();
  console_.resetAttribute();
  console_.endLine();
  // Made without allocating: the report of error 7 comes when no memory is left.
  char report[64];
  const int length = code < 256 ? std::snprintf(report, sizeof report, "Error %d at pgm-ctr: %u",
                                                code, static_cast<unsigned>(where.line()))
                                : std::snprintf(report, sizeof report, "Error %d", code);
  // The longest report takes 40 characters, so the length never exceeds the buffer or the reserved
  // space.
  reportSpace_.assign(report, static_cast<std::size_t>(length));
  console_.writeChars(reportSpace_);
  machine_.show();
  // Moved only after writeChars() has used it; the move passes the text on without copying it.
  throw ProgramEnded{{code, std::move(reportSpace_)}};
}

// ---- console and keyboard ----

void Services::clearScreen(Where) {
  call([&] { console_.clearScreen(); });
}

void Services::setColors(std::optional<int> foreground, std::optional<int> background,
                         Where where) {
  call([&] { console_.setColors(foreground, background, where); });
}

void Services::moveCursor(std::optional<int> row, std::optional<int> column, Where where) {
  call([&] { console_.moveCursor(row, column, where); });
}

void Services::printText(const Text& text) {
  call([&] { console_.printText(text); });
}

void Services::printNumber(double value) {
  call([&] { console_.printText(detail::formatNumber(value)); });
}

void Services::endLine() {
  call([&] { console_.endLine(); });
}

Text Services::readKey() {
  return console_.readKey();  // a poll: idle detection is its own business
}

void Services::inputLine(const std::optional<Text>& prompt, bool noQuestionMark, bool stayOnLine) {
  call([&] { console_.inputLine(prompt, noQuestionMark, stayOnLine); });
}

double Services::inputNumberItem() {
  return call([&] { return console_.inputNumberItem(); });
}

Text Services::inputTextItem() {
  return call([&] { return console_.inputTextItem(); });
}

void Services::beep() {
  call([&] { console_.beep(); });
}

void Services::waitNextTick() {
  call([&] { console_.waitNextTick(); });
}

// ---- randomness, clock, text table ----

double Services::nextRandom(double x) {
  return call([&] { return values_.nextRandom(x); });
}

double Services::clockSeconds() {
  return values_.clockSeconds();  // a poll
}

void Services::defineTextTable(std::string_view bytes) {
  values_.defineTextTable(bytes);
}

Text Services::readTextItem(Where where) {
  return call([&] { return values_.readTextItem(where); });
}

void Services::rewindTextTable() {
  call([&] { values_.rewindTextTable(); });
}

// ---- text and numbers ----

Text Services::numberText(double value) {
  return detail::formatNumber(value);
}

Text Services::charText(int code, Where where) {
  if (code < 0 || code > 255) raiseExecutionError(5, where);
  return Text(1, static_cast<char>(code));
}

int Services::charCode(const Text& text, Where where) {
  if (text.empty()) raiseExecutionError(5, where);
  // Through unsigned char, because a plain char may be signed: byte 200 would come out as -56.
  return static_cast<unsigned char>(text[0]);
}

// Changes only the 26 ASCII letters, whatever the locale; other bytes pass through as they are.
Text Services::upperText(const Text& text) {
  Text out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

Text Services::lowerText(const Text& text) {
  Text out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

double Services::textValue(const Text& text) {
  std::size_t at = 0;
  return detail::parseNumber(text, at);
}

// ---- sound ----

void Services::sound(double frequency, double ticks, Where where) {
  call([&] { speaker_.sound(frequency, ticks, where); });
}

// ---- graphics ----

void Services::setScreenMode(int mode, Where where) {
  // Uses call() rather than graphicsCall(), since this is how a program gets from text mode into
  // graphics.
  call([&] { graphics_.setScreenMode(mode, where); });
}

void Services::setPaletteEntry(int reg, int colour) {
  call([&] { graphics_.setPaletteEntry(reg, colour); });
}

void Services::setViewport(int x1, int y1, int x2, int y2, bool absolute, Where where) {
  graphicsCall(where, [&] { graphics_.setViewport(x1, y1, x2, y2, absolute, where); });
}

void Services::drawCircle(double x, double y, double radius, int colour,
                          std::optional<double> aspect, Where where) {
  graphicsCall(where, [&] { graphics_.drawCircle(x, y, radius, colour, aspect); });
}

void Services::drawLine(double x1, double y1, double x2, double y2, int colour, LineShape shape,
                        Where where) {
  graphicsCall(where, [&] {
    switch (shape) {
      case LineShape::FilledBox:
        return graphics_.drawBox(x1, y1, x2, y2, colour);
      case LineShape::Box:
        return graphics_.drawOutline(x1, y1, x2, y2, colour);
      case LineShape::Line:
        return graphics_.drawStraightLine(x1, y1, x2, y2, colour);
    }
  });
}

void Services::setPixel(double x, double y, int colour, Where where) {
  graphicsCall(where, [&] { graphics_.setPixel(x, y, colour); });
}

int Services::pixelColor(double x, double y, Where where) {
  // Gives -1 outside the viewport. A read marks no show as due, so its busy time waits for the
  // next hand-over.
  return graphicsCall(where, [&] { return graphics_.pixelColor(x, y); });
}

void Services::fillRegion(double x, double y, int paint, int border, Where where) {
  graphicsCall(where, [&] { graphics_.fillRegion(x, y, paint, border, where); });
}

// ---- ports: each goes to the part of the machine that answers it ----

void Services::writePort(int port, int value) {
  call([&] {
    // Ports wrap at 16 bits and values at 8: port 0x103C8 acts as 0x3C8, and value 300 is written
    // as 44.
    const int p = port & 0xFFFF;
    const auto v = static_cast<std::uint8_t>(value & 255);
    switch (p) {
      case 0x3C8:
      case 0x3C9:
        graphics_.writePort(p, v);
        break;
      case 0x3C0:
      case 0x3C7:
        graphics_.writeVgaPort(p, v);
        break;
      case 0x42:
      case 0x43:
      case 0x61:
        speaker_.writePort(p, v);
        break;
      default:
        break;  // not modelled
    }
  });
}

int Services::readPort(int port) {
  const int p = port & 0xFFFF;
  if (p == 0x60) return console_.keyboardPort();  // a poll: idle detection is its own business
  // A fixed status, answered outside call() so that reading it does not disturb idle detection.
  if (p == 0x64) return 0x14;
  // The return type is spelled out because the branches yield different integer types, which
  // deduction would reject.
  return call([&]() -> int {
    switch (p) {
      case 0x3C0:
      case 0x3C1:
      case 0x3C7:
      case 0x3C8:
      case 0x3C9:
      case 0x3DA:
        return graphics_.readVgaPort(p);
      case 0x42:
      case 0x61:
        return speaker_.readPort(p);
      default:
        return 0xFF;  // no card answers
    }
  });
}

// ---- arrays and pixel blocks ----

void Services::checkArrayUnallocated(const Array& array, Where where) {
  call([&] { detail::Blocks::checkArrayUnallocated(array, where); });
}

void Services::allocateArray(Array& array, int lower, int upper, Where where) {
  call([&] { detail::Blocks::allocateArray(array, lower, upper, where); });
}

std::span<std::uint8_t> Services::arrayElement(Array& array, int index, Where where) {
  // The span is a view, so returning it copies no element: writes through it reach the array's own
  // storage.
  return call([&] { return detail::Blocks::arrayElement(array, index, where); });
}

void Services::captureBlock(double x1, double y1, double x2, double y2, Array& array, Where where) {
  graphicsCall(where, [&] { blocks_.captureBlock(x1, y1, x2, y2, array, where); });
}

void Services::placeBlock(double x, double y, Array& array, int action, Where where) {
  graphicsCall(where, [&] { blocks_.placeBlock(x, y, array, action, where); });
}

}  // namespace svc
