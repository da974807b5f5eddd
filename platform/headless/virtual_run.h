#pragma once
// The headless host's time and keyboard, apart from what it writes: a virtual clock that
// stands still while the program works and moves on one tick per wait, and key presses that
// arrive at ticks of that clock. A run on it is the same every time.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "pc/clock.h"
#include "pc/host.h"
#include "platform/headless/key_script.h"

namespace platform {

// The arrival tick of a key typed one tick after a key that arrived at `previous`, with
// `extraTicks` more ticks between them (saturating).
std::uint64_t nextArrival(std::uint64_t previous, std::uint64_t extraTicks);

class VirtualRun {
 public:
  // The keys of `script` come first: the first one a tick after the start, each further one a
  // tick after the one before, plus its {wait N}; waits after its last key hold the run that
  // long. The run stops at a wait beyond `tickLimit` ticks. A fault in the script ends the run
  // at the tick its key would have come; a fault before the first key throws
  // std::runtime_error (the fault's line) at once.
  explicit VirtualRun(KeyScript script, std::uint32_t startTicks = pc::kNoonTicks,
                      std::optional<std::uint64_t> tickLimit = std::nullopt);

  // The oldest key not yet handed out, once its arrival tick has come.
  std::optional<pc::KeyEvent> nextKey();
  // The oldest key not yet handed out, whether or not it has arrived.
  std::optional<pc::KeyEvent> takeKey();
  bool keysLeft() const { return pending_.has_value(); }

  // Queues `key` behind all keys still to come, arriving at tick `arrival` of the run (it is
  // not handed out before the keys ahead of it).
  void queue(pc::KeyEvent key, std::uint64_t arrival);
  // The arrival of the latest key read or queued (0, the start, before any).
  std::uint64_t lastArrival() const { return lastArrival_; }

  std::uint32_t ticks() const;                        // since midnight
  std::uint64_t elapsed() const { return elapsed_; }  // ticks since the start
  // Sets the time of day to `ticks` since midnight; the run's elapsed time goes on.
  void setClock(std::uint32_t ticks);
  void setTickLimit(std::optional<std::uint64_t> limit) { tickLimit_ = limit; }

  // One tick on. Throws Stop Keys when waiting for a key and none is left to come or once the
  // script's final wait has passed with no key left, Script on reaching the tick of a fault in
  // the script, Ticks beyond the tick limit, and Limit beyond a day, which no run needs.
  void wait(pc::WaitFor what);
  // The fault that ended the script, as one line; empty when none was found.
  const std::string& scriptFault() const { return script_.fault(); }

  // One tick on while the program draws at a paced speed: wait's limits but the keys'.
  void passDrawingTick();

 private:
  struct Timed {
    pc::KeyEvent key;
    std::uint64_t arrival;
  };
  void loadNextKey();

  KeyScript script_;
  std::optional<Timed> pending_;     // the next key to hand out
  std::deque<Timed> queued_;         // keys queued behind the script's
  std::uint64_t scriptArrival_ = 0;  // of the script's latest key: the base of its next one
  bool scriptDone_ = false;
  std::optional<std::uint64_t> scriptEnd_;  // the tick the script's final wait ends, if any
  std::optional<std::uint64_t> faultAt_;    // the tick the script's fault would have come
  std::uint64_t lastArrival_ = 0;
  std::uint32_t startTicks_;
  std::optional<std::uint64_t> tickLimit_;
  std::uint64_t elapsed_ = 0;
};

}  // namespace platform
