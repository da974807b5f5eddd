#include "platform/window/bounded_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "kit/stop_signals.h"

namespace platform::window {

namespace {

// Without an event (no descriptor left), how often the wait looks again.
constexpr std::chrono::milliseconds kLookAgain{20};

}  // namespace

BoundedWait::BoundedWait() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

BoundedWait::~BoundedWait() {
  if (event_ >= 0) ::close(event_);
}

bool BoundedWait::finish() {
  const std::lock_guard lock(mutex_);
  if (givenUp_) return false;
  done_ = true;
  if (event_ >= 0) {
    const std::uint64_t one = 1;
    const ssize_t written = ::write(event_, &one, sizeof one);
    (void)written;  // a counter that is full is readable all the same
  }
  return true;
}

BoundedWait::Result BoundedWait::wait(std::chrono::milliseconds limit, bool signalsEnd) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + limit;
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      Result result = Result::Finished;
      if (done_) return result;
      if (signalsEnd && pc::caughtStopSignal() != 0) {
        result = Result::Stopped;
      } else if (Clock::now() >= until) {
        result = Result::TimedOut;
      }
      if (result != Result::Finished) {
        givenUp_ = true;
        return result;
      }
    }
    // A signal that comes between the look above and the poll leaves its descriptor readable.
    pollfd fds[2] = {{event_, POLLIN, 0}, {signalsEnd ? pc::stopSignalWakeFd() : -1, POLLIN, 0}};
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (event_ < 0) left = std::min<std::chrono::milliseconds>(left, kLookAgain);
    ::poll(fds, 2, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count())));
  }
}

}  // namespace platform::window
