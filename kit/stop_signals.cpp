/*
 * Notes the first stop signal in gSignal and wakes a poll() through a pipe; the handler does no
 * more, and the run reacts to the note outside it. The constructor opens the pipe before it
 * installs the handlers, and the destructor undoes this in the reverse order.
 */
#include "kit/stop_signals.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

volatile std::sig_atomic_t gWakeWrite = -1, gWakeRead = -1;

extern "C" void noteStopSignal(int number) {
  // write() may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  if (gSignal == 0) gSignal = number;
  // One byte is enough: the pipe only has to become readable. A full pipe is as good.
  if (const int fd = gWakeWrite; fd >= 0) {
    const ssize_t written = ::write(fd, "", 1);
    static_cast<void>(written);
  }
  errno = saved;
}

constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                SIGXFSZ, SIGPIPE, SIGIO,     SIGPWR,  SIGSTKFLT};

}  // namespace

StopSignals::StopSignals() {
  gSignal = 0;
  // Non-blocking, so that a full pipe cannot hold up the handler. Without a pipe the descriptors
  // stay -1 and signals are still noted.
  if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) == 0) {
    gWakeRead = pipe_[0];
    gWakeWrite = pipe_[1];
  }
  struct sigaction action {};
  action.sa_handler = noteStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int number : kStopSignals) {
    if (number >= kSlots) continue;
    sigaction(number, nullptr, &previous_[number]);
    if (previous_[number].sa_handler == SIG_IGN) continue;
    installed_[number] = sigaction(number, &action, nullptr) == 0;
  }
}

StopSignals::~StopSignals() {
  for (int number = 1; number < kSlots; ++number) {
    if (installed_[number]) sigaction(number, &previous_[number], nullptr);
  }
  // The handlers are gone by now, so none can write to a descriptor that is closed below.
  gWakeWrite = -1;
  gWakeRead = -1;
  for (const int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

int caughtStopSignal() {
  return gSignal;
}

void dieOfSignal(int number) {
  std::fflush(nullptr);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  std::signal(number, SIG_DFL);
  std::raise(number);
}

int stopSignalWakeFd() {
  return gWakeRead;
}

}  // namespace pc
