/*
 * Keeps a clock that moves only in wait and passDrawingTick, and hands out keys by their arrival
 * tick on it. pending_ holds the next key; taking it calls loadNextKey, which refills it from the
 * script and then from queued_. Reading one key ahead also finds the script's end or fault early,
 * as a tick the waits compare with.
 */
#include "platform/headless/virtual_run.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace platform {

// A key at tick 5 followed by {wait 3} gives 5 + 1 + 3 = 9. Each addition is capped on its own.
std::uint64_t nextArrival(std::uint64_t previous, std::uint64_t extraTicks) {
  const std::uint64_t after = previous == UINT64_MAX ? UINT64_MAX : previous + 1;
  return extraTicks > UINT64_MAX - after ? UINT64_MAX : after + extraTicks;
}

VirtualRun::VirtualRun(KeyScript script, std::uint32_t startTicks,
                       std::optional<std::uint64_t> tickLimit)
    : script_(std::move(script)), startTicks_(startTicks), tickLimit_(tickLimit) {
  loadNextKey();
  // A script that is wrong from its first key is refused before the run starts.
  if (faultAt_ && !pending_) throw std::runtime_error(script_.fault());
}

std::optional<pc::KeyEvent> VirtualRun::nextKey() {
  if (!pending_ || pending_->arrival > elapsed_) return std::nullopt;
  return takeKey();
}

std::optional<pc::KeyEvent> VirtualRun::takeKey() {
  if (!pending_) return std::nullopt;
  pc::KeyEvent key = pending_->key;
  loadNextKey();
  return key;
}

// pending_ is empty only when the script and the queue are both used up, so filling it directly
// keeps the order.
void VirtualRun::queue(pc::KeyEvent key, std::uint64_t arrival) {
  if (pending_) {
    queued_.push_back({key, arrival});
  } else {
    pending_ = Timed{key, arrival};
  }
  lastArrival_ = arrival;
}

std::uint32_t VirtualRun::ticks() const {
  return static_cast<std::uint32_t>((startTicks_ + elapsed_) % pc::kTicksPerDay);
}

void VirtualRun::setClock(std::uint32_t ticks) {
  const std::uint64_t day = pc::kTicksPerDay;
  // Solves ticks() for the start: with 100 ticks elapsed, setting 40 stores day - 60, and 100 more
  // wraps to 40. Adding day keeps the unsigned difference from going below zero.
  startTicks_ = static_cast<std::uint32_t>((ticks % day + day - elapsed_ % day) % day);
}

void VirtualRun::wait(pc::WaitFor what) {
  const std::uint64_t next = elapsed_ + 1;
  if (faultAt_ && next >= *faultAt_) throw pc::Stop{pc::StopReason::Script};
  // A key wait goes on while a fault or the final wait is still ahead, although no key is left.
  const bool waitsLeft = faultAt_ || (scriptEnd_ && elapsed_ < *scriptEnd_);
  if (what == pc::WaitFor::Key && !pending_ && !waitsLeft) throw pc::Stop{pc::StopReason::Keys};
  if (tickLimit_ && next > *tickLimit_) throw pc::Stop{pc::StopReason::Ticks};
  if (!pending_ && scriptEnd_ && next > *scriptEnd_) throw pc::Stop{pc::StopReason::Keys};
  if (next > pc::kTicksPerDay) throw pc::Stop{pc::StopReason::Limit};
  // Reached only when no check threw, so a stop leaves the clock at the last tick allowed.
  elapsed_ = next;
}

void VirtualRun::passDrawingTick() {
  const std::uint64_t next = elapsed_ + 1;
  if (faultAt_ && next >= *faultAt_) throw pc::Stop{pc::StopReason::Script};
  if (tickLimit_ && next > *tickLimit_) throw pc::Stop{pc::StopReason::Ticks};
  if (next > pc::kTicksPerDay) throw pc::Stop{pc::StopReason::Limit};
  elapsed_ = next;
}

// The script's keys first, then the queued ones.
void VirtualRun::loadNextKey() {
  if (!scriptDone_) {
    if (std::optional<ScriptKey> key = script_.next()) {
      scriptArrival_ = nextArrival(scriptArrival_, key->extraTicks);
      lastArrival_ = std::max(lastArrival_, scriptArrival_);
      pending_ = Timed{key->key, scriptArrival_};
      return;
    }
    scriptDone_ = true;
    // Waits after the last key count from its arrival (or from the start).
    if (!script_.fault().empty()) {
      faultAt_ = nextArrival(scriptArrival_, script_.finalWait());
    } else if (const std::uint64_t wait = script_.finalWait(); wait > 0) {
      // No extra tick here, as no key follows: a last key at 5 and {wait 3} end at 8, while a
      // fault would come at 9.
      scriptEnd_ = wait > UINT64_MAX - scriptArrival_ ? UINT64_MAX : scriptArrival_ + wait;
    }
  }
  if (!queued_.empty()) {
    pending_ = queued_.front();
    queued_.pop_front();
  } else {
    pending_.reset();
  }
}

}  // namespace platform
