#pragma once
// Text console and keyboard: the cell grid with its wrap, pending-wrap and scroll rules,
// colours, key polling, line input and its item readers, the beep and the pace.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "services/graphics.h"
#include "services/machine.h"

namespace svc::detail {

// A number in the console format: sign or space, up to 7 significant digits, trailing space.
std::string formatNumber(double value);
// The number at position `p` of `s` as line input reads an item: blanks skipped, then a decimal
// number with optional sign, point and E or D exponent, or &H, &O, &B digits; 0 where none.
// `p` is left after the number.
double parseNumber(std::string_view s, std::size_t& p);

class Console {
 public:
  Console(Machine& m, Graphics& graphics);

  void setTextMode();  // the start-up text screen, cleared, default palette and DAC
  void startProgram();
  void resetAttribute() { attribute_ = 7; }

  void clearScreen();
  void setColors(std::optional<int> foreground, std::optional<int> background, Where where);
  void moveCursor(std::optional<int> row, std::optional<int> column, Where where);
  void printText(std::string_view text);
  void endLine();
  void writeChars(std::string_view chars);  // the writing rules, without the fit rule

  Text readKey();
  void inputLine(const std::optional<Text>& prompt, bool noQuestionMark, bool stayOnLine);
  double inputNumberItem();
  Text inputTextItem();

  // Port 0x60: the scan code of the latest key press taken from the host, 0 before any; a read
  // that finds no new key right after another such read waits for one first.
  std::uint8_t keyboardPort();

  void beep();
  void waitNextTick();

 private:
  void takeKeys();  // moves the host's key presses into the type-ahead queue
  void scrollWindow();
  void putCell(int row, int column, std::uint8_t ch);  // one cell in the current attribute
  void eraseTyped();  // line input: drop the last typed character and blank its cell

  Machine& m_;
  pc::Screen& screen_;
  Graphics& graphics_;
  std::uint8_t attribute_ = 7;
  std::deque<pc::KeyEvent> typeAhead_;  // at most kTypeAhead events
  static constexpr std::size_t kTypeAhead = 15;
  std::string line_;  // the typed line
  std::size_t readPosition_ = 0;
  std::uint8_t lastScan_ = 0;  // of the latest key press taken from the host
  std::uint64_t keysTaken_ = 0;
  std::uint64_t keysSeenByPort_ = 0;  // keysTaken_ at the previous read of port 0x60
};

}  // namespace svc::detail
