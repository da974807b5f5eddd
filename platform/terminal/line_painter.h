#pragma once
// The terminal as a plain teletype for screen readers and braille displays: what the screen
// shows is written as announcements, one line each, with no cursor addressing and no colour.
// The line being typed is written as it grows, the way a terminal echoes typing; when it
// changes otherwise (an erased character) it is written again on a line of its own, and a new
// input starts on a line of its own.
#include <string>
#include <vector>

#include "kit/announcer.h"
#include "pc/screen.h"

namespace platform::terminal {

class LinePainter {
 public:
  // Appends what the screen shows that has not been written yet (pc::Announcer::look).
  void paint(const pc::Screen& screen, std::string& out, pc::Moment moment);
  // Appends the end of a line still open (an input), so that what follows starts on its own.
  void end(std::string& out);

 private:
  pc::Announcer announcer_;
  std::vector<pc::Announcement> heard_;
  std::string input_;  // the input line written so far, without its line end
  bool inputOpen_ = false;
};

}  // namespace platform::terminal
