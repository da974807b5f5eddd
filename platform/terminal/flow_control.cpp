#include "platform/terminal/flow_control.h"

namespace platform::terminal {

bool FlowControl::wantsQuery() const {
  if (firstAsked_ < 0) return true;
  return !silent_ && open_.size() < kOpenQuestions && total_ - lastAsked_ >= kBudget / 4;
}

void FlowControl::asked(double now) {
  if (firstAsked_ < 0) firstAsked_ = now;
  lastAsked_ = total_;
  open_.push_back({total_, now});
}

void FlowControl::answered(double) {
  // An answer nobody asked for (typed, or left from before) covers nothing.
  if (open_.empty()) return;
  shown_ = open_.front().position;
  open_.pop_front();
  answers_ = true;
  silent_ = false;
}

bool FlowControl::mayPaint(double now) {
  if (!answers_ && !silent_ && firstAsked_ >= 0 && now - firstAsked_ >= kProbeTimeout)
    silent_ = true;
  // Without an open question nothing would ever answer: the frame goes out, its question after.
  if (silent_ || open_.empty() || total_ < keyLimit_) return true;
  return unanswered() <= kBudget;
}

double FlowControl::waiting(double now) const {
  if (!answers_ || silent_ || open_.empty()) return 0;
  return now - open_.front().at;
}

}  // namespace platform::terminal
