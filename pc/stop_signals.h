#pragma once
// SIGINT, SIGTERM and SIGHUP end a run in an orderly way. While a StopSignals object exists,
// they only note which one came; the host turns the note into Stop{Signal, number} at its
// next call, the runner lets the host finish (window and audio closed, nothing half-written),
// then re-raises the signal with its default action, so the process still dies of it.
//
// A signal that was ignored when the object was made (nohup, a background job) stays ignored.
#include <csignal>

namespace pc {

class StopSignals {
 public:
  StopSignals();   // installs the handlers and clears the note
  ~StopSignals();  // puts the previous handlers back
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction previous_[3];
  bool installed_[3] = {};
};

// The first of the signals that came since the handlers were installed; 0 when none.
int caughtStopSignal();

namespace detail {
extern volatile std::sig_atomic_t gSignal;  // the note: the first signal's number, else 0
[[noreturn]] void throwStop(int number);
}  // namespace detail

// Throws Stop{Signal, number} when one of the signals has come. Inline: hosts check at every
// call a program makes.
inline void throwOnStopSignal() {
  if (const int number = detail::gSignal; number != 0) detail::throwStop(number);
}

}  // namespace pc
