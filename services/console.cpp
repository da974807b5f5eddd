// Text console and keyboard: the launch state, the cell grid with its wrap, pending-wrap and
// scroll rules, colours, the number format, key polling, line input and its item readers, the
// beep, and the start, end and execution error report of a program.
#include <algorithm>
#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/clock.h"
#include "pc/palette_tables.h"
#include "services/services.h"

namespace svc {

namespace {

// The 80x25 colour text screen as a mode switch leaves it: blank in attribute 7, cursor home.
void resetTextScreen(pc::Screen& screen) {
  screen.mode = 0;
  screen.columns = 80;
  screen.rows = 25;
  screen.width = screen.height = 0;
  screen.cellHeight = 16;
  screen.chars.assign(80 * 25, ' ');
  screen.attrs.assign(80 * 25, 7);
  screen.pixels.clear();
  screen.palette = pc::kDefaultPalette;
  pc::loadEgaDac(screen.dac);
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
  screen.changes.markEverything();
}

constexpr unsigned char kEnter = pc::code::Enter, kEsc = pc::code::Esc,
                        kBackspace = pc::code::Backspace, kLeftScan = pc::scan::Left;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// A number in the console format: sign or space, up to 7 significant digits, trailing space.
// Whole numbers of up to 7 digits have neither point nor exponent; other values use plain
// notation when it needs at most 7 digit positions, else the scaled form d.ddddddE+xx.
std::string formatNumber(double value) {
  std::string out = value < 0 ? "-" : " ";
  double magnitude = std::fabs(value);
  if (magnitude == 0) return " 0 ";
  if (!std::isfinite(magnitude)) return out + (std::isnan(magnitude) ? "NaN " : "INF ");
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6e", magnitude);  // d.ddddddesxx
  std::string digits{buffer[0]};
  digits.append(buffer + 2, 6);
  int exponent = std::atoi(buffer + 9);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int count = static_cast<int>(digits.size());
  if (exponent >= 0 && exponent < 7) {
    if (count <= exponent + 1) {
      out += digits + std::string(exponent + 1 - count, '0');
    } else {
      out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    }
  } else if (exponent < 0 && -exponent - 1 + count <= 7) {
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

}  // namespace

Services::Services(pc::Host& host) : host_(host) {
  resetTextScreen(screen_);
  screen_.cursorShown = false;
  paletteRecord_ = pc::kDefaultPalette;
  resetRandom();
  reportSpace_.reserve(64);
}

void Services::setTextMode() {
  resetTextScreen(screen_);
  attribute_ = 7;
  changed();
}

// ---- start, end and errors ----

void Services::startProgram() {
  touch();
  for (auto& key : functionKeys_) key.clear();
  std::fesetround(FE_TONEAREST);
  resetRandom();
  tablePosition_ = 0;
  line_.clear();
  readPosition_ = 0;
}

void Services::closeAllFiles() {
  touch();
}

void Services::endProgram() {
  touch();
  if (screen_.mode != 0) setTextMode();
  screen_.palette = pc::kDefaultPalette;
  screen_.changes.markEverything();
  screen_.cursorShown = false;
  changed();
  throw ProgramEnded{};
}

void Services::raiseExecutionError(int code, Where where) {
  touch();
  if (screen_.mode != 0) setTextMode();
  screen_.palette = pc::kDefaultPalette;
  screen_.changes.markEverything();
  screen_.cursorShown = false;
  attribute_ = 7;
  endLine();
  // Made without allocating: the report of error 7 comes when no memory is left.
  char report[64];
  const int length = code < 256 ? std::snprintf(report, sizeof report, "Error %d at pgm-ctr: %u",
                                                code, static_cast<unsigned>(where.line()))
                                : std::snprintf(report, sizeof report, "Error %d", code);
  reportSpace_.assign(report, static_cast<std::size_t>(length));
  writeChars(reportSpace_);
  throw ProgramEnded{{code, std::move(reportSpace_)}};
}

// ---- the cell grid ----

void Services::putCell(int row, int column, std::uint8_t ch) {
  if (graphicsMode()) {
    graphicsWriteCell(row, column, ch);
    return;
  }
  std::size_t cell = static_cast<std::size_t>(row - 1) * screen_.columns + (column - 1);
  screen_.chars[cell] = ch;
  screen_.attrs[cell] = attribute_;
  screen_.changes.add({column - 1, row - 1, 1, 1});
}

void Services::writeChars(std::string_view chars) {
  int windowBottom = screen_.rows - 1;
  for (char c : chars) {
    if (screen_.cursorColumn == 0) scrollWindow();  // the postponed wrap
    putCell(screen_.cursorRow, screen_.cursorColumn, static_cast<std::uint8_t>(c));
    if (++screen_.cursorColumn > screen_.columns) {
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
  changed();
}

void Services::scrollWindow() {
  int windowBottom = screen_.rows - 1;
  if (graphicsMode()) {
    graphicsScroll();
  } else {
    std::size_t width = static_cast<std::size_t>(screen_.columns);
    std::size_t last = static_cast<std::size_t>(windowBottom - 1) * width;
    std::copy(screen_.chars.begin() + width, screen_.chars.begin() + last + width,
              screen_.chars.begin());
    std::copy(screen_.attrs.begin() + width, screen_.attrs.begin() + last + width,
              screen_.attrs.begin());
    std::fill_n(screen_.chars.begin() + last, width, ' ');
    std::fill_n(screen_.attrs.begin() + last, width, attribute_);
    screen_.changes.add({0, 0, screen_.columns, windowBottom});
  }
  screen_.cursorRow = windowBottom;
  screen_.cursorColumn = 1;
}

// ---- console ----

void Services::clearScreen(Where) {
  touch();
  if (graphicsMode()) {
    graphicsClear();
  } else {
    std::fill(screen_.chars.begin(), screen_.chars.end(), ' ');
    std::fill(screen_.attrs.begin(), screen_.attrs.end(), attribute_);
    screen_.changes.markEverything();
  }
  screen_.cursorRow = 1;
  screen_.cursorColumn = 1;
  changed();
}

void Services::setColors(std::optional<int> foreground, std::optional<int> background,
                         Where where) {
  touch();
  if (graphicsMode()) {
    graphicsSetColors(foreground, background);
    changed();
    return;
  }
  if (foreground) {
    int f = *foreground;
    if (f < 0 || f > 31) raiseExecutionError(5, where);
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (f & 15) | (f >= 16 ? 0x80 : 0));
  }
  if (background) {
    int b = *background;
    if (b < 0 || b > 15) raiseExecutionError(5, where);
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((b & 7) << 4));
  }
}

void Services::moveCursor(std::optional<int> row, std::optional<int> column, Where where) {
  touch();
  if (row) {
    if (*row < 1 || *row > screen_.rows) raiseExecutionError(5, where);
    // A pending wrap sits just past the last column of its row.
    if (screen_.cursorColumn == 0) screen_.cursorColumn = screen_.columns;
    screen_.cursorRow = *row;
  }
  if (column) {
    if (*column < 1 || *column > screen_.columns) raiseExecutionError(5, where);
    screen_.cursorColumn = *column;
  }
  if (screen_.cursorColumn == 0) screen_.cursorColumn = screen_.columns;
  changed();
}

void Services::printText(const Text& text) {
  touch();
  int n = static_cast<int>(text.size());
  // Fit rule: a text that fits in a row is never split across two rows.
  if (screen_.cursorColumn + n - 1 > screen_.columns && n <= screen_.columns) endLine();
  writeChars(text);
}

void Services::printNumber(double value) {
  printText(formatNumber(value));
}

void Services::endLine() {
  touch();
  if (screen_.cursorColumn == 0) scrollWindow();
  if (screen_.cursorRow >= screen_.rows - 1) {
    scrollWindow();
  } else {
    ++screen_.cursorRow;
    screen_.cursorColumn = 1;
  }
  changed();
}

// ---- keyboard ----

void Services::takeKeys() {
  while (std::optional<pc::KeyEvent> key = host_.nextKey()) {
    if (typeAhead_.size() < kTypeAhead) typeAhead_.push_back(*key);
  }
}

Text Services::readKey() {
  takeKeys();
  if (typeAhead_.empty() && poll_ == Poll::EmptyKey) {
    waitHost(pc::WaitFor::Key);
    takeKeys();
  }
  if (typeAhead_.empty()) {
    poll_ = Poll::EmptyKey;
    return {};
  }
  poll_ = Poll::None;
  pc::KeyEvent key = typeAhead_.front();
  typeAhead_.pop_front();
  if (key.character != 0) return Text(1, static_cast<char>(key.character));
  return Text{'\0', static_cast<char>(key.scan)};
}

void Services::eraseTyped() {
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
  changed();
}

void Services::inputLine(const std::optional<Text>& prompt, bool noQuestionMark, bool stayOnLine) {
  touch();
  if (prompt) writeChars(*prompt);
  if (!noQuestionMark) writeChars("? ");
  screen_.cursorShown = true;
  changed();
  line_.clear();
  for (;;) {
    takeKeys();
    while (typeAhead_.empty()) {
      waitHost(pc::WaitFor::Key);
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
      line_.push_back(static_cast<char>(key.character));
      writeChars(std::string_view(&line_.back(), 1));
    }
  }
  screen_.cursorShown = false;
  changed();
  if (!stayOnLine) endLine();
  readPosition_ = 0;
  touch();
}

double Services::inputNumberItem() {
  touch();
  const std::string& s = line_;
  std::size_t& p = readPosition_;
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
      bits = (bits * base + digit) & 0xFFFFFFFFu;
      ++p;
    }
    if (bits <= 0xFFFF) {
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
        exponent = std::min(9999, exponent * 10 + (s[p] - '0'));
        ++p;
      }
      scale += negativeExponent ? -exponent : exponent;
    }
    long double power = std::pow(10.0L, static_cast<long double>(std::abs(scale)));
    result = mantissa == 0 ? 0.0L : scale < 0 ? mantissa / power : mantissa * power;
    if (negative) result = -result;
  }
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  if (at(p) == ',') ++p;
  return static_cast<double>(result);
}

Text Services::inputTextItem() {
  touch();
  const std::string& s = line_;
  std::size_t& p = readPosition_;
  while (p < s.size() && isBlank(s[p])) ++p;
  Text item;
  if (p < s.size() && s[p] == '"') {
    std::size_t close = s.find('"', p + 1);
    if (close == std::string::npos) close = s.size();
    item = s.substr(p + 1, close - p - 1);
    p = std::min(close + 1, s.size());
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
    if (p < s.size() && s[p] == ',') ++p;
  } else {
    std::size_t comma = s.find(',', p);
    if (comma == std::string::npos) comma = s.size();
    item = s.substr(p, comma - p);
    p = std::min(comma + 1, s.size());
  }
  return item;
}

// ---- sound and pace ----

void Services::beep() {
  touch();
  // Timer divisor 1492 (about 800 Hz) for 144 x 2048 timer counts (about a quarter second).
  host_.startTone(pc::toneFrequency(1492), 144.0 * 2048 / pc::kTimerHz);
  std::uint32_t last = host_.ticks();
  for (int ticked = 0; ticked < 8;) {
    std::uint32_t now = host_.ticks();
    if (now != last) {
      ++ticked;
      last = now;
    } else {
      waitHost(pc::WaitFor::Tick);
    }
  }
  touch();
}

void Services::waitNextTick() {
  touch();
  std::uint32_t start = host_.ticks();
  while (host_.ticks() == start) waitHost(pc::WaitFor::Tick);
}

}  // namespace svc
