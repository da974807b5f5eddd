// Numbers, strings, randomness, the seconds clock and the built-in text table. The conversion
// and text functions are pure: they change no machine state and do not count as activity for
// idle detection; only nextRandom, clockSeconds and the table reader do.
#include "services/values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pc/clock.h"
#include "services/services.h"

namespace svc {

namespace {

static_assert(pc::kSecondsPerTick == 0.05492549321979919);
constexpr char kTableEnd = 26;
constexpr char kReturn = 13;

double randomValue(std::uint32_t state) {
  return (state >> 1) / 2147483648.0;
}

double secondsAt(std::uint32_t ticks) {
  return ticks * pc::kSecondsPerTick;
}

}  // namespace

// ---- numbers ----

std::int16_t Services::toInteger(double value, Where where) {
  // Nearest whole number, halves to even (the rounding mode startProgram selects).
  double rounded = std::nearbyint(value);
  if (!(rounded >= -32768 && rounded <= 32767)) raiseExecutionError(6, where);
  return static_cast<std::int16_t>(rounded);
}

std::int16_t Services::checkInteger(long long value, Where where) {
  if (value < -32768 || value > 32767) raiseExecutionError(6, where);
  return static_cast<std::int16_t>(value);
}

std::int16_t Services::integerDivide(int a, int b, Where where) {
  if (b == 0) raiseExecutionError(11, where);
  return checkInteger(static_cast<long long>(a) / b, where);
}

std::int16_t Services::integerRemainder(int a, int b, Where where) {
  if (b == 0) raiseExecutionError(11, where);
  return checkInteger(static_cast<long long>(a) % b, where);
}

float Services::toSingle(long double value, Where where) {
  float single = static_cast<float>(value);
  if (!std::isfinite(single)) raiseExecutionError(6, where);
  return single;
}

long double Services::divide(long double a, long double b, Where where) {
  if (b == 0) raiseExecutionError(11, where);
  long double quotient = a / b;
  if (!std::isfinite(quotient)) raiseExecutionError(6, where);
  return quotient;
}

double Services::floorValue(double value) {
  return std::floor(value);
}

// ---- randomness and clock ----

namespace detail {

void Values::startProgram() {
  resetRandom();
  if (seedFromClock) seedRandom(secondsAt(m_.ticks()));
  tablePosition_ = 0;
}

void Values::resetRandom() {
  randomState_ = 0xFFFFFFFFu;
  lastRandom_ = randomValue(randomState_);
}

void Values::seedRandom(double seed) {
  const auto single = static_cast<float>(seed);
  std::memcpy(&randomState_, &single, sizeof randomState_);
}

double Values::nextRandom(double x) {
  if (x == 0) return lastRandom_;
  if (x < 0) seedRandom(x);
  randomState_ = randomState_ * 134775813u + 1u;
  lastRandom_ = randomValue(randomState_);
  return lastRandom_;
}

double Values::clockSeconds() {
  std::uint32_t ticks = m_.ticks();
  if (m_.poll == Machine::Poll::Clock && ticks == m_.lastTicks) {
    // The same reading again with nothing done in between: the program is busy waiting.
    m_.wait(pc::WaitFor::Tick);
    ticks = m_.ticks();
  }
  m_.poll = Machine::Poll::Clock;
  m_.lastTicks = ticks;
  return secondsAt(ticks);
}

// ---- the text table ----

void Values::defineTextTable(std::string_view bytes) {
  textTable_.assign(bytes);
  tablePosition_ = 0;
}

Text Values::readTextItem(Where where) {
  const std::string& t = textTable_;
  std::size_t& p = tablePosition_;
  // A table without its end byte ends where its bytes do.
  auto at = [&](std::size_t i) { return i < t.size() ? t[i] : kTableEnd; };
  if (at(p) == kTableEnd) fail(4, where);
  while (at(p) == ' ' || at(p) == '\t') ++p;

  Text item;
  if (at(p) == '"') {
    ++p;
    while (at(p) != '"' && at(p) != kReturn && at(p) != kTableEnd) item.push_back(t[p++]);
    if (at(p) == kReturn) {
      ++p;  // the line end closes an unterminated quote
    } else if (at(p) == '"') {
      ++p;
      while (at(p) != ',' && at(p) != kReturn && at(p) != kTableEnd) ++p;
      if (at(p) != kTableEnd) ++p;
    }
    return item;
  }
  while (at(p) != ',' && at(p) != kReturn && at(p) != kTableEnd) item.push_back(t[p++]);
  if (at(p) != kTableEnd) ++p;
  while (!item.empty() && item.back() == ' ') item.pop_back();
  return item;
}

}  // namespace detail

// ---- texts ----

Order Services::compareStrings(const Text& a, const Text& b) {
  std::size_t common = std::min(a.size(), b.size());
  int byBytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);  // unsigned bytes
  if (byBytes < 0) return Order::Less;
  if (byBytes > 0) return Order::Greater;
  if (a.size() == b.size()) return Order::Equal;
  return a.size() < b.size() ? Order::Less : Order::Greater;
}

Text Services::substring(const Text& text, int start, int length, Where where) {
  if (start < 1 || length < 0) raiseExecutionError(5, where);
  std::size_t from = static_cast<std::size_t>(start - 1);
  if (from >= text.size()) return {};
  return text.substr(from, static_cast<std::size_t>(length));
}

int Services::textLength(const Text& text) {
  return static_cast<int>(text.size());
}

int Services::findText(int start, const Text& text, const Text& find, Where where) {
  if (start < 1) raiseExecutionError(5, where);
  std::size_t from = static_cast<std::size_t>(start - 1);
  if (text.empty() || from >= text.size()) return 0;
  if (find.empty()) return start;
  std::size_t at = text.find(find, from);
  return at == Text::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace svc
