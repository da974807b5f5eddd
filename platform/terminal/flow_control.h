#pragma once
// Bounds the bytes on their way to the terminal that it has not shown yet.
//
// A terminal behind a slow link takes the bytes far slower than the host writes them, and over
// SSH the host never learns it from its own writes: sshd reads the pty at once into the
// client's channel window (2 MB), so every frame of a minute's animation would be shown before
// the screen a key brought. After a frame the host asks where the terminal is ("CSI 5 n"); a
// terminal answers ("CSI 0 n") once it has read every byte before the question. While more than
// kBudget bytes are unanswered no further animation frame goes out; the next frame that does
// carries all the frames in between changed (the picture jumps to the newest state). After a
// key, frames go out at once until one budget more is out, so a key's screen never waits
// behind held frames, only behind the bytes already on their way.
//
// A terminal that does not answer the first question within kProbeTimeout is not asked again
// and not held back (an answer that still comes starts the asking anew).
#include <cstddef>
#include <deque>

namespace platform::terminal {

class FlowControl {
 public:
  // 8 KB: on a link of 2 KB/s a key's screen waits behind at most 4 s of older frames, while a
  // link that answers within a second still takes a full-screen animation (5.5 KB/s at 80x25)
  // at its full rate.
  static constexpr std::size_t kBudget = 8 * 1024;
  static constexpr double kProbeTimeout = 2.0;
  // What asks where the terminal is.
  static constexpr const char* kQuery = "\x1b[5n";

  // Bytes queued for the terminal (the questions included).
  void sent(std::size_t bytes) { total_ += bytes; }
  // Whether a question should follow what was sent last: the first one, then one after every
  // quarter budget sent.
  bool wantsQuery() const;
  // The question has just been sent (counted by sent), at `now` (seconds).
  void asked(double now);
  // The terminal answered a question.
  void answered(double now);
  // A key came: the frames of its screen go out at once.
  void keyArrived() { keyLimit_ = total_ + kBudget; }
  // Whether an animation frame may go out at `now`.
  bool mayPaint(double now);
  // Sent bytes no answer has covered yet.
  std::size_t unanswered() const { return total_ - shown_; }
  // Whether a terminal that answers has a question open.
  bool awaitingAnswer() const { return answers_ && !silent_ && !open_.empty(); }
  // How long the oldest open question has waited at `now` (0 when none does, or when the
  // terminal has never answered).
  double waiting(double now) const;

 private:
  struct Question {
    std::size_t position;  // the bytes sent up to its end
    double at;
  };
  // Open questions kept at most; more frames than this many are not asked about.
  static constexpr std::size_t kOpenQuestions = 64;

  std::size_t total_ = 0, shown_ = 0, keyLimit_ = 0, lastAsked_ = 0;
  std::deque<Question> open_;
  bool answers_ = false;  // the terminal has answered
  bool silent_ = false;   // it left the first question unanswered: nothing is held back
  double firstAsked_ = -1;
};

}  // namespace platform::terminal
