/*
 * Writes announcements as text, keeping an input line open across calls so that later typing
 * extends it and other announcements close it first.
 */
#include "platform/terminal/line_painter.h"

namespace platform::terminal {

void LinePainter::paint(const pc::Screen& screen, std::string& out, pc::Moment moment) {
  heard_.clear();
  announcer_.look(screen, heard_, moment);
  for (const pc::Announcement& a : heard_) {
    if (a.kind == pc::Announcement::Kind::Input) {
      // With "DI" written, "DIR" adds only "R"; "D" fails the prefix test and goes on a new line.
      if (inputOpen_ && a.continues && a.text.starts_with(input_)) {
        out += std::string_view(a.text).substr(input_.size());
      } else {
        end(out);
        out += a.text;
      }
      input_ = a.text;
      inputOpen_ = true;
      continue;
    }
    end(out);
    out += a.text;
    out += '\n';
  }
}

void LinePainter::end(std::string& out) {
  if (!inputOpen_) return;
  out += '\n';
  input_.clear();
  inputOpen_ = false;
}

}  // namespace platform::terminal
