#pragma once
// What every part of the services shares: the host, the screen it is shown, idle detection and
// the execution errors the parts raise.
#include <cstdint>
#include <optional>

#include "pc/host.h"
#include "services/types.h"

namespace svc::detail {

// Raised by a part of the services; the façade turns it into the program's error report.
struct ExecutionError {
  int code;
  Where where;
};

[[noreturn]] inline void fail(int code, Where where) {
  throw ExecutionError{code, where};
}

class Machine {
 public:
  explicit Machine(pc::Host& shownOn) : host(shownOn) {}

  pc::Host& host;
  pc::Screen screen;

  bool graphicsMode() const { return screen.mode != 0; }

  // What a call changed; the host is shown it when the call returns or waits.
  void changed(const pc::Rect& area) {
    screen.changes.add(area);
    showDue_ = true;
  }
  void changedEverything() {
    screen.changes.markEverything();
    showDue_ = true;
  }
  // Shown at the end of the call though no cell or pixel changed: the cursor moved, or the call
  // is one the host should hear of.
  void markShowDue() { showDue_ = true; }

  // Work done that the period PC would have taken `seconds` for.
  void busy(double seconds) { screen.busySeconds += seconds; }

  // Hands the screen to the host if a show is due (anything changed since it last saw it); the
  // changes and the busy time are emptied once the host has them.
  void show() {
    if (!showDue_) return;
    ++screen.version;
    handOver();
  }
  // The program has nothing to do until a key arrives or the clock ticks.
  void wait(pc::WaitFor what) {
    handOverPending();
    host.wait(what, screen);
    clearHandedOver();
  }
  // The host's clock and keys: busy time not yet handed over (a pixel read, a block captured)
  // goes to the host first, so that its clock has moved on by it.
  std::uint32_t ticks() {
    handOverPending();
    return host.ticks();
  }
  std::optional<pc::KeyEvent> nextKey() {
    handOverPending();
    return host.nextKey();
  }

  // Idle detection: what the previous call was, so a repeated idle poll can wait first. Every
  // call that changes machine state or output counts as activity; pure value functions do not.
  // A key poll that finds nothing right after another such poll, or a clock read right after
  // another with the tick count unchanged, asks the host to wait first: the program sees what
  // a busy loop would have seen.
  enum class Poll { None, EmptyKey, Clock };
  Poll poll = Poll::None;
  std::uint32_t lastTicks = 0;
  void noteActivity() { poll = Poll::None; }

 private:
  // Hands the host a show that is due, or else the busy time it has not had yet.
  void handOverPending() {
    if (showDue_) {
      show();
    } else if (screen.busySeconds > 0) {
      handOver();
    }
  }
  void handOver() {
    showDue_ = false;
    host.update(screen);
    clearHandedOver();
  }
  // Empties what the host has been handed: the change list and the busy time.
  void clearHandedOver() {
    screen.changes.clear();
    screen.busySeconds = 0;
  }

  bool showDue_ = false;
};

}  // namespace svc::detail
