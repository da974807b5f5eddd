#pragma once
// The screen as text for screen readers and braille displays: what a listener needs to hear
// after each present, once and in order, without the decoration a sighted player skims over.
//
// The announcer compares the character layer of the screen (the text screen's cells; on the
// graphics screens the characters the console wrote there) with what it has announced so far:
// - a row is announced when its text changes and the program has finished writing it (the
//   console's cursor has left the row): a new line, or a line rewritten in place;
// - a screen that scrolled is followed, so the lines moved up are not announced again;
// - the row being typed into (the cursor shows only during line input) is an input: its text
//   is announced whenever it changes, and not again as a line once the input is over;
// - decoration is left out: box-drawing and block characters read as blanks, runs of blanks
//   as one, and words without a letter or digit at either end of a row (a frame of marks
//   around the screen) are dropped, so a row of marks only says nothing;
// - a graphics screen whose pixels are drawn while it holds no text is announced once as a
//   picture of its size, again after it has been cleared or the mode changed.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/screen.h"

namespace pc {

struct Announcement {
  enum class Kind {
    Line,     // a completed or rewritten line
    Input,    // the line being typed now reads `text` (the prompt and what was typed)
    Picture,  // a graphics screen without text: "picture 640x480"
  };
  Kind kind = Kind::Line;
  std::string text;  // UTF-8, one line, no control characters
  friend bool operator==(const Announcement&, const Announcement&) = default;
};

// One row of the screen's character layer (0-based) as it is read aloud, in UTF-8. `input`
// keeps marks at the ends (a typed "?" is part of what was typed).
std::string spokenRow(const Screen& screen, int row, bool input = false);

class Announcer {
 public:
  // Appends to `out` what the screen shows that has not been announced yet. `settled`: the
  // program waits for a key, so the row its hidden cursor stands in is finished too.
  void look(const Screen& screen, std::vector<Announcement>& out, bool settled = false);

 private:
  void follow(const std::vector<std::string>& rows);
  // A graphics screen without text is announced as a picture once it shows one.
  void lookAtPicture(const Screen& screen, std::vector<Announcement>& out);

  bool started_ = false;
  int mode_ = -1;
  std::uint64_t version_ = 0;
  bool cursorShown_ = false;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool settled_ = false;             // the last look that read the rows was settled
  std::vector<std::uint8_t> chars_;  // the characters of the last look that read the rows
  bool anyText_ = false;             // the rows read then held text
  std::vector<std::string> said_;    // per row: the text last announced (or known) there
  int inputRow_ = -1;                // the row of the input announced last, -1: none
  bool pictureSaid_ = false;
};

}  // namespace pc
