/*
 * The handler only stores a number, and ordinary code throws later, because throwing out of a
 * signal handler is not allowed.
 */
#include "pc/stop_signals.h"

#include <iterator>

#include "pc/host.h"

namespace pc {

namespace detail {
volatile std::sig_atomic_t gSignal = 0;

void throwStop(int number) {
  throw Stop{StopReason::Signal, number};
}
}  // namespace detail

namespace {

using detail::gSignal;

extern "C" void noteStopSignal(int number) {
  // The first signal wins: SIGTERM after SIGINT leaves SIGINT noted.
  if (gSignal == 0) gSignal = number;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

StopSignals::StopSignals() {
  static_assert(std::size(kStopSignals) == 3, "one saved action per signal");
  // Cleared before the handlers go in, or a signal arriving in between would be lost.
  gSignal = 0;
  struct sigaction action {};
  action.sa_handler = noteStopSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], nullptr, &previous_[i]);
    // installed_[i] stays false here, so the destructor leaves this signal alone.
    if (previous_[i].sa_handler == SIG_IGN) continue;
    installed_[i] = sigaction(kStopSignals[i], &action, nullptr) == 0;
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (installed_[i]) sigaction(kStopSignals[i], &previous_[i], nullptr);
  }
}

int caughtStopSignal() {
  return gSignal;
}

}  // namespace pc
