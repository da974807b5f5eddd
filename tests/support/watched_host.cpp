/*
 * Each override here runs its hook, if set, around one call to inner_, whose results go back
 * unchanged.
 */
#include "tests/support/watched_host.h"

namespace testing_support {

void WatchedHost::update(const pc::Screen& screen) {
  if (onUpdate) onUpdate(screen);
  inner_->update(screen);
}

std::optional<pc::KeyEvent> WatchedHost::nextKey() {
  std::optional<pc::KeyEvent> key = inner_->nextKey();
  // The key has already left inner_ here, so a hook that throws keeps it from the program.
  if (key && onKey) onKey(*key);
  return key;
}

void WatchedHost::wait(pc::WaitFor what, const pc::Screen& screen) {
  if (onWait) onWait(what, screen);
  inner_->wait(what, screen);
}

int WatchedHost::finish(const pc::Screen& screen, const pc::Outcome& outcome,
                        const pc::Stop* stop) {
  if (onFinish) onFinish(screen, outcome, stop);
  return inner_->finish(screen, outcome, stop);
}

}  // namespace testing_support
