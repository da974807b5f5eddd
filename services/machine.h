#pragma once
// What every part of the services shares: the host, the screen it is shown, idle detection and
// the execution errors the parts raise.
#include <cstdint>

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
  explicit Machine(pc::Host& host) : host(host) {}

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

  // Hands the screen to the host if anything changed since it last saw it; the changes are
  // emptied once the host has them.
  void show() {
    if (!showDue_) return;
    showDue_ = false;
    ++screen.version;
    host.update(screen);
    screen.changes.clear();
  }
  // The program has nothing to do until a key arrives or the clock ticks.
  void wait(pc::WaitFor what) {
    show();
    host.wait(what, screen);
    screen.changes.clear();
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
  bool showDue_ = false;
};

}  // namespace svc::detail
