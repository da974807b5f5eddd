#pragma once
// The signals that would end the process end a run in an orderly way instead. While a
// StopSignals object exists, they only note which one came; the host turns the note into
// Stop{Signal, number} at its next call, the runner lets the host finish (window, audio and
// terminal given back, nothing half-written), then re-raises the signal with its default
// action, so the process still dies of it.
//
// The set: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
// SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO, SIGPWR and SIGSTKFLT: every signal whose default action
// ends the process and which can be caught, except the faults a running instruction raises
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS), after which the program cannot safely go
// on, and the real-time signals, which the C library and other libraries take for their own
// use.
//
// A signal that was ignored when the object was made (nohup, a background job) stays ignored.
#include <csignal>

namespace pc {

class StopSignals {
 public:
  StopSignals();   // installs the handlers, clears the note and empties the wake-up pipe
  ~StopSignals();  // puts the previous handlers back
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr int kSlots = 32;  // indexed by signal number, 1..31
  struct sigaction previous_[kSlots];
  bool installed_[kSlots] = {};
  int pipe_[2] = {-1, -1};
};

// The first of the signals that came since the handlers were installed; 0 when none.
int caughtStopSignal();

// Ends the process as the signal `number` would have had it not been caught: standard streams
// flushed, its default action raised (without a core file: a signal a user sent, or Ctrl+\,
// is not a fault). Returns only when that action does not end the process.
void dieOfSignal(int number);

// A descriptor that becomes readable when one of the signals comes, for waits in poll(): a
// signal that lands just before the wait still ends it at once. -1 without a StopSignals.
int stopSignalWakeFd();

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
