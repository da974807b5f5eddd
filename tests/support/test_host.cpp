/*
 * Plays a program's keyboard, clock and speaker on virtual time. Typed keys go into run_ with an
 * arrival tick, or wait in asRead_ until nextKey() hands a key out and lets the next one follow.
 */
#include "tests/support/test_host.h"

#include <algorithm>

namespace testing_support {

void TestHost::type(const std::string& text) {
  for (unsigned char c : text) run_.queue({c, 0}, run_.elapsed());
}

void TestHost::typeNow(const std::vector<pc::KeyEvent>& keys) {
  for (pc::KeyEvent key : keys) run_.queue(key, run_.elapsed());
}

void TestHost::typeOverTime(const std::vector<pc::KeyEvent>& keys) {
  // Starts behind keys still to come: with the last arrival at tick 10 and the clock at 4, two
  // keys arrive at 11 and 12.
  std::uint64_t arrival = std::max(run_.lastArrival(), run_.elapsed());
  for (pc::KeyEvent key : keys) {
    arrival = platform::nextArrival(arrival, 0);
    run_.queue(key, arrival);
  }
}

void TestHost::typeAsRead(const std::string& text) {
  for (unsigned char c : text) asRead_.push_back({c, 0});
  feedAsRead();
}

void TestHost::typeAsRead(const std::vector<pc::KeyEvent>& keys) {
  asRead_.insert(asRead_.end(), keys.begin(), keys.end());
  feedAsRead();
}

// The next typeAsRead key goes to the run once nothing else is to come.
void TestHost::feedAsRead() {
  // While run_ holds a key nothing moves; taking that key calls this again.
  if (asRead_.empty() || run_.keysLeft()) return;
  run_.queue(asRead_.front(), platform::nextArrival(lastTaken_, 0));
  asRead_.pop_front();
}

void TestHost::pressIn(std::uint64_t ticks, pc::KeyEvent key) {
  run_.queue(key, run_.elapsed() + ticks);
}

void TestHost::update(const pc::Screen& screen) {
  if (onUpdate) onUpdate(screen);
}

std::optional<pc::KeyEvent> TestHost::nextKey() {
  ++polls;
  std::optional<pc::KeyEvent> key;
  // Without a key left the hook is not asked, so it stays set.
  if (releaseEarly && run_.keysLeft() && releaseEarly()) {
    releaseEarly = nullptr;
    key = run_.takeKey();
  } else {
    key = run_.nextKey();
  }
  if (key) {
    // Must precede feedAsRead(), which counts the next arrival from it.
    lastTaken_ = run_.elapsed();
    feedAsRead();
    if (onKey) onKey(*key);
  }
  return key;
}

std::uint32_t TestHost::ticks() {
  ++clockReads;
  return run_.ticks();
}

void TestHost::wait(pc::WaitFor what, const pc::Screen& screen) {
  ++waits;
  if (what == pc::WaitFor::Key) ++keyWaits;
  // A hook may throw pc::Stop; the wait is then counted but the clock has not moved.
  if (onWait) onWait(what, screen);
  run_.wait(what);
}

void TestHost::startTone(double frequency, double seconds) {
  tones.push_back(frequency);
  toneSeconds.push_back(seconds);
}

// The outcome alone decides the status, even after a stop.
int TestHost::finish(const pc::Screen&, const pc::Outcome& outcome, const pc::Stop*) {
  return pc::exitStatus(outcome);
}

}  // namespace testing_support
