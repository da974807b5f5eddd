#pragma once
// The screen as text for screen readers and braille displays: what a listener needs to hear,
// once and in order, without the decoration a sighted player skims over.
//
// The announcer compares the character layer of the screen (the text screen's cells; on the
// graphics screens the characters the console wrote there) with what it has announced so far:
// - lines are announced when the program pauses (waits for the clock or a key, or looks at the
//   keys), not while it draws, so that a screen written out of order is heard top to bottom;
// - a row is announced when its text changes and the program has finished writing it (the
//   console's cursor has left the row, or the program waits for a key); a row that grew by
//   words at its end is announced by those words only;
// - a row the program keeps rewriting without leaving it (a ticker's letters entering one
//   cell) is therefore heard once, as it was when the cursor last left it;
// - a cleared screen is new: each of its rows is announced again as it is written, even with
//   the text it had before the clear (a new game's screen);
// - a screen that scrolled is followed, so the lines moved up are not announced again;
// - the row being typed into (the cursor shows only during line input) is an input: its text
//   is announced whenever it changes, and not again as a line once the input is over;
// - decoration is left out: box-drawing and block characters read as blanks, runs of blanks
//   as one, and words without a letter or digit at either end of a row (a frame of marks
//   around the screen) are dropped, so a row of marks only says nothing;
// - a graphics screen is announced as a picture of its size as soon as pixels are drawn on it
//   beyond the cells of its text, once, again after it has been cleared or the mode changed.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/screen.h"

namespace pc {

struct Announcement {
  enum class Kind {
    Line,     // a completed or rewritten line (or the words it grew by)
    Input,    // the line being typed now reads `text` (the prompt and what was typed)
    Picture,  // a graphics screen with a picture: "picture 640x480"
  };
  Kind kind = Kind::Line;
  std::string text;  // UTF-8, one line, no control characters
  // Input only: the same input as the previous Input announcement, grown or rewritten; false
  // for a new input line (the previous one, if any, is over).
  bool continues = false;
  friend bool operator==(const Announcement&, const Announcement&) = default;
};

// One row of the screen's character layer (0-based) as code page 437 shows it, cell for cell,
// in Unicode (a cell without a character is a blank): what the dump, the page's text and the
// announcements are made of.
std::u32string rowCells(const Screen& screen, int row);

// One row of the screen's character layer (0-based) as it is read aloud, in UTF-8. `input`
// keeps marks at the ends (a typed "?" is part of what was typed).
std::string spokenRow(const Screen& screen, int row, bool input = false);

// The whole screen as text, one row per line as it is laid out, in UTF-8: the blanks that end
// a row and the frame of marks at its ends left out (the row being typed into keeps them).
// `picture`: the screen shows a picture (Announcer::picture), named on a first line of its own
// ("picture 320x200").
std::string screenText(const Screen& screen, bool picture);

// When a host looks at the screen.
enum class Moment {
  Drawing,  // while the program draws: only a picture that appeared is news
  Pause,    // the program waits for the clock or looks at the keys: finished lines are news
  KeyWait,  // the program waits for a key: the row its hidden cursor stands in is finished too
};

class Announcer {
 public:
  // Appends to `out` what the screen shows that has not been announced yet.
  void look(const Screen& screen, std::vector<Announcement>& out, Moment moment = Moment::Pause);
  // Whether the screen looked at last shows a picture (pixels beyond its text).
  bool picture() const { return pictureSaid_; }

 private:
  void follow(const std::vector<std::string>& rows);
  void lookAtPicture(const Screen& screen, std::vector<Announcement>& out);

  bool started_ = false;
  int mode_ = -1;
  std::uint64_t clears_ = 0;
  std::uint64_t pictureVersion_ = 0;  // the version the picture was looked for in
  // What the last look that read the rows saw.
  bool read_ = false;
  bool cursorShown_ = false;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool keyWait_ = false;
  std::vector<std::uint8_t> chars_;
  std::vector<std::string> said_;  // per row: the text last announced (or known) there
  int inputRow_ = -1;              // the row of the input announced last, -1: none
  bool pictureSaid_ = false;
};

}  // namespace pc
