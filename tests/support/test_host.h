#pragma once
// The host of unit tests and benchmarks: the headless host's virtual clock and key arrivals,
// with a record of what the program asked of it and hooks to watch the run. Keys are given
// as the test goes: at once, one per tick, or at a chosen tick. A wait for a key when none is
// left to come stops the run (StopReason::Keys), as does a wait beyond the wait limit (Ticks).
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/host.h"
#include "platform/headless/virtual_run.h"

namespace testing_support {

class TestHost : public pc::Host {
 public:
  explicit TestHost(std::uint32_t startTicks = pc::kNoonTicks)
      : run_(platform::KeyScript(std::string()), startTicks) {}

  // Keys that have arrived already, handed out oldest first; typed characters have scan code 0.
  void type(const std::string& text);
  void press(std::uint8_t character, std::uint8_t scan) { typeNow({{character, scan}}); }
  void typeNow(const std::vector<pc::KeyEvent>& keys);
  // Keys typed one per tick: the first a tick after the latest key given (or after now).
  void typeOverTime(const std::vector<pc::KeyEvent>& keys);
  // Keys typed one at a time as the program takes them: each arrives a tick after the program
  // took the key before (or after the start), once the keys given before it are taken.
  void typeAsRead(const std::string& text);
  void typeAsRead(const std::vector<pc::KeyEvent>& keys);
  // A key that arrives `ticks` ticks from now.
  void pressIn(std::uint64_t ticks, pc::KeyEvent key);

  std::uint32_t now() const { return run_.ticks(); }        // ticks since midnight
  std::uint64_t elapsed() const { return run_.elapsed(); }  // ticks since the start
  void setClock(std::uint32_t ticks) { run_.setClock(ticks); }
  // The wait after this many stops the run with Stop "ticks".
  void setWaitLimit(std::uint64_t limit) { run_.setTickLimit(limit); }

  // What the program did.
  int waits = 0, keyWaits = 0, clockReads = 0;
  std::uint64_t polls = 0;          // key polls
  std::vector<double> tones;        // frequency of each tone started (or stopped: 0 seconds)
  std::vector<double> toneSeconds;  // and its length

  // Hooks, each optional.
  std::function<void(const pc::Screen&)> onUpdate;
  // At each wait, before the clock moves or the run stops.
  std::function<void(pc::WaitFor, const pc::Screen&)> onWait;
  // After each key handed out.
  std::function<void(pc::KeyEvent)> onKey;
  // Once it holds at a key poll, the next key is handed out even before its arrival; then it
  // is cleared.
  std::function<bool()> releaseEarly;

  void update(const pc::Screen& screen) override;
  std::optional<pc::KeyEvent> nextKey() override;
  std::uint32_t ticks() override;
  void wait(pc::WaitFor what, const pc::Screen& screen) override;
  void startTone(double frequency, double seconds) override;
  int finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) override;

 private:
  void feedAsRead();

  platform::VirtualRun run_;
  std::deque<pc::KeyEvent> asRead_;  // typeAsRead keys not yet queued in run_
  std::uint64_t lastTaken_ = 0;      // when the program last took a key
};

}  // namespace testing_support
