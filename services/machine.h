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
  void showAnyway() { showDue_ = true; }

  // Work done that the period PC would have taken `seconds` for.
  void busy(double seconds) { screen.busySeconds += seconds; }

  // Hands the screen to the host if anything changed since it last saw it; the changes and the
  // busy time are emptied once the host has them.
  void show() {
    if (!showDue_) return;
    ++screen.version;
    handOver();
  }
  // The program has nothing to do until a key arrives or the clock ticks.
  void wait(pc::WaitFor what) {
    settle();
    host.wait(what, screen);
    emptied();
  }
  // The host's clock and keys: busy time not yet handed over (a pixel read, a block captured)
  // goes to the host first, so that its clock has moved on by it.
  std::uint32_t ticks() {
    settle();
    return host.ticks();
  }
  std::optional<pc::KeyEvent> nextKey() {
    settle();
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
  void active() { poll = Poll::None; }

 private:
  void settle() {
    if (showDue_) {
      show();
    } else if (screen.busySeconds > 0) {
      handOver();
    }
  }
  void handOver() {
    showDue_ = false;
    host.update(screen);
    emptied();
  }
  void emptied() {
    screen.changes.clear();
    screen.busySeconds = 0;
  }

  bool showDue_ = false;
};

}  // namespace svc::detail
