#pragma once
// A wait for work that another thread finishes, bounded by a time limit and ended at once by a
// stop signal: the window's calls into libraries that may wait for a server without limit (the
// X library's first answer, the sound server's open) and the taking down of the window. The
// work's thread may outlive a wait that gave up: share the object with it (std::shared_ptr),
// and let finish() tell it that nobody waits for its result any more. The wait sleeps in one
// poll() on an event of its own and the stop signals' wake-up descriptor.
#include <chrono>
#include <mutex>

namespace platform::window {

class BoundedWait {
 public:
  BoundedWait();
  ~BoundedWait();
  BoundedWait(const BoundedWait&) = delete;
  BoundedWait& operator=(const BoundedWait&) = delete;

  enum class Result {
    Finished,  // finish() came within the limit
    TimedOut,  // the limit passed first
    Stopped,   // a stop signal came first
  };

  // For the work's thread, when it is done: false when the waiter has given up already, so
  // that the thread undoes what nobody takes any more.
  bool finish();

  // Waits until finish(), `limit` or a stop signal; with `signalsEnd` false, only the first
  // two. Once a wait gave up, finish() returns false.
  Result wait(std::chrono::milliseconds limit, bool signalsEnd = true);

 private:
  std::mutex mutex_;
  int event_ = -1;  // readable once finish() came
  bool done_ = false;
  bool givenUp_ = false;
};

}  // namespace platform::window
