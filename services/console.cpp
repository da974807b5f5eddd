// Text console and keyboard: the launch state, the cell grid with its wrap, pending-wrap and
// scroll rules, colours, the number format, key polling, line input and its item readers, the
// beep and the pace.
#include "services/console.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/clock.h"
#include "pc/palette_tables.h"
#include "services/cost.h"

namespace svc::detail {

namespace {

// The 80x25 colour text screen as a mode switch leaves it: blank in attribute 7, cursor home.
void resetTextScreen(pc::Screen& screen) {
  screen.mode = 0;
  screen.columns = 80;
  screen.rows = 25;
  // A zero width and height go with the emptied pixel buffer, since text mode keeps its picture in
  // chars and attrs alone.
  screen.width = screen.height = 0;
  screen.cellHeight = 16;
  screen.chars.assign(80 * 25, ' ');
  screen.attrs.assign(80 * 25, 7);
  screen.pixels.clear();
  screen.palette = pc::kDefaultPalette;
  pc::loadEgaDac(screen.dac);
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
}

constexpr unsigned char kEnter = pc::code::Enter, kEsc = pc::code::Esc,
                        kBackspace = pc::code::Backspace, kLeftScan = pc::scan::Left;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

// A number in the console format: sign or space, up to 7 significant digits, trailing space.
// Whole numbers of up to 7 digits have neither point nor exponent; other values use plain
// notation when it needs at most 7 digit positions, else the scaled form d.ddddddE+xx.
std::string formatNumber(double value) {
  // The test is false for negative zero and for NaN, so those print as " 0 " and " NaN ", while
  // negative infinity gives "-INF ".
  std::string out = value < 0 ? "-" : " ";
  double magnitude = std::fabs(value);
  if (magnitude == 0) return " 0 ";
  if (!std::isfinite(magnitude)) return out + (std::isnan(magnitude) ? "NaN " : "INF ");
  char buffer[32];
  // Rounding to 7 digits happens here, before the layout is chosen, so a carry already shows in
  // the exponent: 9999999.6 becomes 1.000000e+07 and prints as " 1E+07 ". The digits sit at index
  // 0 and 2 to 7, and the signed exponent starts at index 9.
  std::snprintf(buffer, sizeof buffer, "%.6e", magnitude);  // d.ddddddesxx
  std::string digits{buffer[0]};
  digits.append(buffer + 2, 6);
  int exponent = std::atoi(buffer + 9);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int count = static_cast<int>(digits.size());
  // With trailing zeros gone, 1500 is digits "15" with exponent 3 and gets two zeros back, while
  // 12.5 is "125" with exponent 1 and is cut after two digits.
  if (exponent >= 0 && exponent < 7) {
    if (count <= exponent + 1) {
      out += digits + std::string(exponent + 1 - count, '0');
    } else {
      out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    }
  } else if (exponent < 0 && -exponent - 1 + count <= 7) {
    // No zero is written before the point: 0.05 has exponent -2 and one digit, which gives " .05
    // ". 0.01234567 would need 8 positions and takes the scaled form " 1.234567E-02 " instead.
    out += "." + std::string(-exponent - 1, '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (count > 1) out += "." + digits.substr(1);
    char scale[16];
    std::snprintf(scale, sizeof scale, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += scale;
  }
  return out + " ";
}

Console::Console(Machine& m, Graphics& graphics) : m_(m), screen_(m.screen), graphics_(graphics) {
  resetTextScreen(screen_);
  screen_.cursorShown = false;
  screen_.changes.markEverything();  // new to the host
}

void Console::setTextMode() {
  resetTextScreen(screen_);
  attribute_ = 7;
  m_.changedEverything();
  m_.busy(kPeriodCosts.modeSwitch);
}

// Drops the line left by an earlier input so that the item readers start empty. Keys waiting in
// the type-ahead queue are kept.
void Console::startProgram() {
  line_.clear();
  readPosition_ = 0;
}

// ---- the cell grid ----

void Console::putCell(int row, int column, std::uint8_t ch) {
  if (m_.graphicsMode()) {
    graphics_.writeCell(row, column, ch);
    return;
  }
  // Rows and columns count from 1, so row 2, column 1 of an 80-column screen is cell 80. Column 0,
  // the pending-wrap mark, must be resolved before this is called, or the index would land one
  // cell before the row.
  std::size_t cell = static_cast<std::size_t>(row - 1) * screen_.columns + (column - 1);
  screen_.chars[cell] = ch;
  screen_.attrs[cell] = attribute_;
  m_.changed({column - 1, row - 1, 1, 1});
  m_.busy(kPeriodCosts.textChar);
}

void Console::writeChars(std::string_view chars) {
  // The bottom screen row lies outside the scrolling window: with 25 rows the window ends at row
  // 24.
  int windowBottom = screen_.rows - 1;
  for (char c : chars) {
    if (screen_.cursorColumn == 0) scrollWindow();  // the postponed wrap
    putCell(screen_.cursorRow, screen_.cursorColumn, static_cast<std::uint8_t>(c));
    if (++screen_.cursorColumn > screen_.columns) {
      // Filling the last column of the window's bottom row does not scroll at once. Column 0
      // records that a wrap is owed, so a full bottom line stays in place until another character
      // or a line end arrives. A cursor placed on the row below the window is also brought back to
      // the window here.
      if (screen_.cursorRow >= windowBottom) {
        // Scrolled by the next character, or left pending after the last one.
        screen_.cursorRow = windowBottom;
        screen_.cursorColumn = 0;
      } else {
        ++screen_.cursorRow;
        screen_.cursorColumn = 1;
      }
    }
  }
  m_.markShowDue();
}

void Console::scrollWindow() {
  int windowBottom = screen_.rows - 1;
  if (m_.graphicsMode()) {
    graphics_.scroll();
  } else {
    std::size_t width = static_cast<std::size_t>(screen_.columns);
    // Offset of the window's bottom row: 23 * 80 = 1840 on the 80x25 screen. Cells 80 to 1919 move
    // up one row, and cells 1920 to 1999, the row below the window, are untouched. Copying forward
    // is correct for this overlap because the destination starts before the source.
    std::size_t last = static_cast<std::size_t>(windowBottom - 1) * width;
    std::copy(screen_.chars.begin() + width, screen_.chars.begin() + last + width,
              screen_.chars.begin());
    std::copy(screen_.attrs.begin() + width, screen_.attrs.begin() + last + width,
              screen_.attrs.begin());
    std::fill_n(screen_.chars.begin() + last, width, ' ');
    std::fill_n(screen_.attrs.begin() + last, width, attribute_);
    m_.changed({0, 0, screen_.columns, windowBottom});
    // The factor 2 counts a character byte and an attribute byte for each cell.
    m_.busy(kPeriodCosts.screenByte * 2 * screen_.columns * windowBottom);
  }
  screen_.cursorRow = windowBottom;
  screen_.cursorColumn = 1;
}

// ---- console ----

void Console::clearScreen() {
  if (m_.graphicsMode()) {
    graphics_.clear();
  } else {
    // Unlike a scroll, a clear covers all rows, including the one below the window.
    std::fill(screen_.chars.begin(), screen_.chars.end(), ' ');
    std::fill(screen_.attrs.begin(), screen_.attrs.end(), attribute_);
    m_.changedEverything();
    m_.busy(kPeriodCosts.screenByte * 2 * screen_.columns * screen_.rows);
  }
  ++screen_.clears;
  screen_.cursorRow = 1;
  screen_.cursorColumn = 1;
  m_.markShowDue();
}

void Console::setColors(std::optional<int> foreground, std::optional<int> background, Where where) {
  if (m_.graphicsMode()) {
    graphics_.setColors(foreground, background);
    return;
  }
  if (foreground) {
    int f = *foreground;
    if (f < 0 || f > 31) fail(5, where);
    // Bits 0 to 3 hold the foreground, 4 to 6 the background and 7 the blink flag. Colours 16 to
    // 31 are 0 to 15 with blink: 20 on a black background gives 0x84. A colour below 16 turns
    // blink off again.
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (f & 15) | (f >= 16 ? 0x80 : 0));
  }
  if (background) {
    int b = *background;
    if (b < 0 || b > 15) fail(5, where);
    // The mask 0x8F keeps foreground and blink. Three bits remain for the background, so 8 to 15
    // fold onto 0 to 7: 9 over attribute 7 gives 0x17.
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((b & 7) << 4));
  }
}

void Console::moveCursor(std::optional<int> row, std::optional<int> column, Where where) {
  if (row) {
    if (*row < 1 || *row > screen_.rows) fail(5, where);
    // A pending wrap sits just past the last column of its row.
    if (screen_.cursorColumn == 0) screen_.cursorColumn = screen_.columns;
    screen_.cursorRow = *row;
  }
  if (column) {
    if (*column < 1 || *column > screen_.columns) fail(5, where);
    screen_.cursorColumn = *column;
  }
  // Column 0 gets this far when neither coordinate was given. The owed wrap is dropped, so the
  // next character overwrites the last column instead of scrolling.
  if (screen_.cursorColumn == 0) screen_.cursorColumn = screen_.columns;
  m_.markShowDue();
}

void Console::printText(std::string_view text) {
  // At column 75 of 80, a 6-character text ends exactly in column 80 and stays, while a
  // 7-character one moves to the next row. Texts longer than a row start at the cursor and wrap in
  // writeChars.
  int n = static_cast<int>(text.size());
  // Fit rule: a text that fits in a row is never split across two rows.
  if (screen_.cursorColumn + n - 1 > screen_.columns && n <= screen_.columns) endLine();
  writeChars(text);
}

void Console::endLine() {
  // Settling an owed wrap leaves the cursor on the window's bottom row, so the test below scrolls
  // a second time: ending a line that exactly filled the bottom row leaves an empty row beneath
  // it.
  if (screen_.cursorColumn == 0) scrollWindow();
  if (screen_.cursorRow >= screen_.rows - 1) {
    scrollWindow();
  } else {
    ++screen_.cursorRow;
    screen_.cursorColumn = 1;
  }
  m_.markShowDue();
}

// ---- keyboard ----

void Console::takeKeys() {
  while (std::optional<pc::KeyEvent> key = m_.nextKey()) {
    // When the queue is full the press is lost to readKey and inputLine, but the scan code and the
    // count still advance, so keyboardPort notices it.
    if (typeAhead_.size() < kTypeAhead) typeAhead_.push_back(*key);
    lastScan_ = key->scan;
    ++keysTaken_;
  }
}

std::uint8_t Console::keyboardPort() {
  takeKeys();
  // The poll state is shared with readKey, so an empty readKey also primes this wait. Reading the
  // port does not remove the key from the type-ahead queue.
  if (keysTaken_ == keysSeenByPort_ && m_.poll == Machine::Poll::EmptyKey) {
    m_.wait(pc::WaitFor::Key);
    takeKeys();
  }
  // Must compare before the next line updates keysSeenByPort_, or each read would look like one
  // without a new key.
  m_.poll = keysTaken_ == keysSeenByPort_ ? Machine::Poll::EmptyKey : Machine::Poll::None;
  keysSeenByPort_ = keysTaken_;
  return lastScan_;
}

Text Console::readKey() {
  takeKeys();
  // The first empty poll returns at once; a second one in a row waits, so a program looping on an
  // empty key does not spin.
  if (typeAhead_.empty() && m_.poll == Machine::Poll::EmptyKey) {
    m_.wait(pc::WaitFor::Key);
    takeKeys();
  }
  if (typeAhead_.empty()) {
    m_.poll = Machine::Poll::EmptyKey;
    return {};
  }
  m_.poll = Machine::Poll::None;
  pc::KeyEvent key = typeAhead_.front();
  typeAhead_.pop_front();
  // Keys with a character give one byte; the others give a zero byte followed by the scan code, so
  // callers tell them apart by length.
  if (key.character != 0) return Text(1, static_cast<char>(key.character));
  return Text{'\0', static_cast<char>(key.scan)};
}

// The caller must make sure line_ is not empty. putCell does not move the cursor, so the next
// character typed goes into the blanked cell.
void Console::eraseTyped() {
  line_.pop_back();
  // Step back one cell, from column 1 to the last column of the row above.
  if (screen_.cursorColumn == 0) {
    screen_.cursorColumn = screen_.columns;
  } else if (screen_.cursorColumn > 1) {
    --screen_.cursorColumn;
  } else if (screen_.cursorRow > 1) {
    --screen_.cursorRow;
    screen_.cursorColumn = screen_.columns;
  }
  putCell(screen_.cursorRow, screen_.cursorColumn, ' ');
  m_.markShowDue();
}

void Console::inputLine(const std::optional<Text>& prompt, bool noQuestionMark, bool stayOnLine) {
  // The prompt goes through writeChars, so it may be split across two rows where printText would
  // have started a new one.
  if (prompt) writeChars(*prompt);
  if (!noQuestionMark) writeChars("? ");
  screen_.cursorShown = true;
  m_.markShowDue();
  line_.clear();
  for (;;) {
    // Keys typed before the call are consumed first, and those behind Enter stay queued for the
    // next reader.
    takeKeys();
    while (typeAhead_.empty()) {
      m_.wait(pc::WaitFor::Key);
      takeKeys();
    }
    pc::KeyEvent key = typeAhead_.front();
    typeAhead_.pop_front();
    if (key.character == kEnter) break;
    if (key.character == kBackspace || (key.character == 0 && key.scan == kLeftScan)) {
      if (!line_.empty()) eraseTyped();
    } else if (key.character == kEsc) {
      while (!line_.empty()) eraseTyped();
    } else if (line_.size() < 255) {
      // Each stored character is echoed as one cell, which lets eraseTyped take back one cell per
      // character. Once 255 are stored, further ones are neither kept nor echoed.
      line_.push_back(static_cast<char>(key.character));
      writeChars(std::string_view(&line_.back(), 1));
    }
  }
  screen_.cursorShown = false;
  m_.markShowDue();
  if (!stayOnLine) endLine();
  readPosition_ = 0;
}

double Console::inputNumberItem() {
  const double result = parseNumber(line_, readPosition_);
  while (readPosition_ < line_.size() &&
         (line_[readPosition_] == ' ' || line_[readPosition_] == '\t'))
    ++readPosition_;
  // One comma at most is consumed, so an empty item counts: "5,,7" reads as 5, 0 and 7.
  if (readPosition_ < line_.size() && line_[readPosition_] == ',') ++readPosition_;
  return result;
}

double parseNumber(std::string_view s, std::size_t& p) {
  // Reads past the end yield a zero byte, which matches no digit, sign or letter, so the tests
  // below need no length checks.
  auto at = [&](std::size_t i) -> char { return i < s.size() ? s[i] : '\0'; };
  while (p < s.size() && isBlank(s[p])) ++p;

  long double result = 0;
  if (at(p) == '&') {
    // &H hexadecimal, &B binary, &O / &Q / & octal; a 16-bit pattern when it fits, else 32.
    ++p;
    int base = 8;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(at(p))));
    if (letter == 'H') base = 16;
    if (letter == 'B') base = 2;
    if (letter == 'H' || letter == 'B' || letter == 'O' || letter == 'Q') ++p;
    std::uint64_t bits = 0;
    for (;;) {
      int digit = -1;
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(at(p))));
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0 || digit >= base) break;
      // Only the low 32 bits are kept; earlier digits of an overlong number drop off the top.
      bits = (bits * base + digit) & 0xFFFFFFFFu;
      ++p;
    }
    if (bits <= 0xFFFF) {
      // The sign comes from the narrower type: &HFFFF is -1 and &H8000 is -32768, but &H10000 is
      // 65536.
      result = static_cast<std::int16_t>(bits);
    } else {
      result = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    }
  } else {
    bool negative = false;
    if (at(p) == '+' || at(p) == '-') negative = s[p++] == '-';
    long double mantissa = 0;  // at most 18 significant digits, exact in long double
    int significant = 0, scale = 0;
    bool point = false;
    for (;; ++p) {
      char c = at(p);
      if (c == '.' && !point) {
        point = true;
        continue;
      }
      if (c < '0' || c > '9') break;
      if (significant < 18) {
        // Leading zeros do not use up the 18 digits, yet after the point they still lower the
        // scale: 0.05 ends as mantissa 5 with scale -2.
        if (c != '0' || significant > 0) ++significant;
        mantissa = mantissa * 10 + (c - '0');
        if (point) --scale;
      } else if (!point) {
        ++scale;  // a dropped digit before the point still counts
      }
    }
    char e = static_cast<char>(std::toupper(static_cast<unsigned char>(at(p))));
    if (e == 'E' || e == 'D') {
      ++p;
      bool negativeExponent = false;
      if (at(p) == '+' || at(p) == '-') negativeExponent = s[p++] == '-';
      int exponent = 0;
      while (at(p) >= '0' && at(p) <= '9') {
        // The cap keeps a long run of exponent digits from overflowing the int.
        exponent = std::min(9999, exponent * 10 + (s[p] - '0'));
        ++p;
      }
      scale += negativeExponent ? -exponent : exponent;
    }
    // The power is built from the absolute scale and then divided or multiplied in, because 100 is
    // exact and 0.01 is not: 12.5E3 is 125 * 10^2, and 0.05 is 5 / 10^2. A zero mantissa is
    // handled apart, since 0E9999 would multiply zero by infinity and give NaN.
    long double power = std::pow(10.0L, static_cast<long double>(std::abs(scale)));
    result = mantissa == 0 ? 0.0L : scale < 0 ? mantissa / power : mantissa * power;
    if (negative) result = -result;
  }
  return static_cast<double>(result);
}

Text Console::inputTextItem() {
  const std::string& s = line_;
  std::size_t& p = readPosition_;
  while (p < s.size() && isBlank(s[p])) ++p;
  Text item;
  if (p < s.size() && s[p] == '"') {
    std::size_t close = s.find('"', p + 1);
    // Without a closing quote the item runs to the end of the line, and the clamp below keeps the
    // position within it.
    if (close == std::string::npos) close = s.size();
    item = s.substr(p + 1, close - p - 1);
    p = std::min(close + 1, s.size());
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
    // Commas inside the quotes belong to the item. Text between the closing quote and the next
    // comma is left for the following read.
    if (p < s.size() && s[p] == ',') ++p;
  } else {
    std::size_t comma = s.find(',', p);
    if (comma == std::string::npos) comma = s.size();
    // An unquoted item keeps its trailing blanks. At the end of the line this yields an empty
    // text, so reading more items than were typed is harmless.
    item = s.substr(p, comma - p);
    p = std::min(comma + 1, s.size());
  }
  return item;
}

// ---- sound and pace ----

void Console::beep() {
  // Timer divisor 1492 (about 800 Hz) for 144 x 2048 timer counts (about a quarter second).
  m_.host.startTone(pc::toneFrequency(1492), 144.0 * 2048 / pc::kTimerHz);
  // The call returns after eight observed tick changes, independent of the tone's length. The
  // first may come early, as the call can begin partway through a tick.
  std::uint32_t last = m_.ticks();
  for (int ticked = 0; ticked < 8;) {
    std::uint32_t now = m_.ticks();
    if (now != last) {
      ++ticked;
      last = now;
    } else {
      m_.wait(pc::WaitFor::Tick);
    }
  }
}

void Console::waitNextTick() {
  // Returns at the next change of the counter, so the pause lasts up to one tick, depending on
  // when it starts.
  std::uint32_t start = m_.ticks();
  while (m_.ticks() == start) m_.wait(pc::WaitFor::Tick);
}

}  // namespace svc::detail
