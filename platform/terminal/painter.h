#pragma once
// Writes what changed between the frame the terminal shows and the next one: only the cells
// that differ, with cursor moves between runs and colour changes only where the colour
// changes, all appended to one buffer that the host writes at once.
#include <optional>
#include <string>

#include "platform/terminal/frame.h"

namespace platform::terminal {

// How colours are sent: 24-bit, the 256-colour palette, the 16 ANSI colours, the 16 for text
// but only the 8 dark ones for backgrounds (the Linux console: a bright background is drawn as a
// full or half block in the foreground), or none at all (reverse video for light backgrounds).
enum class ColourMode { TrueColour, Colours256, Colours16, Colours16DarkBackgrounds, Monochrome };

// The colour mode the environment announces: COLORTERM truecolor or 24bit; else 256 colours
// when the terminal type has them (`terminalColours` from terminfo, or a TERM naming 256color);
// else the 16 ANSI colours.
ColourMode detectColourMode(const char* colorterm, const char* term, int terminalColours);

// The nearest colour of the 256-colour cube and grey ramp (16..255).
int nearest256(Rgb colour);
// The colour of the 256-colour cube and grey ramp that is exactly `colour` (22..255), or -1.
int exact256(Rgb colour);
// The ANSI colour (0..7, +8 bright) of the nearest of the 16 standard PC colours.
int nearestAnsi16(Rgb colour);

class Painter {
 public:
  explicit Painter(ColourMode mode) : mode_(mode) {}
  ColourMode mode() const { return mode_; }

  // Forget what the terminal shows: the next paint redraws every cell.
  void invalidate() { valid_ = false; }
  // Other output was drawn over the frame's row `row` (a picture): the next paint draws its
  // cells again.
  void forgetRow(int row);
  // Where the frame's first cell is on the terminal (0-based); a change redraws every cell.
  void setOrigin(int top, int left) {
    if (top == top_ && left == left_) return;
    top_ = top;
    left_ = left;
    valid_ = false;
  }
  // Appends the bytes that turn the shown frame into `next` and takes `next` as shown.
  void paint(const Frame& next, std::string& out);
  // The cursor was moved or the colours changed by other output (a picture, a message).
  void forgetCursorAndColours() {
    row_ = -1;
    colourKnown_ = false;
  }

 private:
  // A cell as drawn: the character and the colours it shows (none: whatever is set), and the
  // bytes that take.
  struct Form {
    char32_t ch;
    std::optional<Rgb> fg, bg;
    int bytes;
  };
  // The cell in whichever of its equal forms writes fewer bytes.
  Form cheapestForm(const Cell& cell, bool swappable) const;
  Form formOf(char32_t ch, Rgb fg, Rgb bg) const;
  // Writes the cell at the cursor in its cheapest form.
  void draw(const Cell& cell, bool swappable, std::string& out);
  // Before a cell of the foreground's colour alone: swaps the colours set when the cells of the
  // row still to be drawn in these two colours take fewer bytes so (a space in the background's
  // colour is one byte, a full block in the foreground's three).
  void swapForRun(const Frame& next, int row, int column, bool full, std::string& out);
  // Whether the cells of `next` may be drawn in their swapped forms.
  bool swaps(const Frame& next) const;
  // Brings the cursor on its row to `column` by drawing the unchanged cells before it again,
  // when that is shorter than a move; false when it is not.
  bool fillGap(const Frame& next, int row, int column, std::string& out);
  void moveTo(int row, int column, std::string& out);
  // How the colours shown become fg and bg (none: either will do): the colours then shown,
  // whether reverse video is toggled and is then on, which codes are written, and the bytes.
  struct ColourPlan {
    Rgb fg, bg;
    bool toggle, reversed, setFg, setBg;
    int bytes;
  };
  ColourPlan planColours(std::optional<Rgb> fg, std::optional<Rgb> bg) const;
  void setColours(std::optional<Rgb> fg, std::optional<Rgb> bg, std::string& out);
  void appendColour(bool background, Rgb colour, std::string& out);
  // The length of what appendColour(background, colour) writes.
  int colourLength(bool background, Rgb colour) const;
  // Whether reverse video may stand for swapped colours: not where a bright colour must stay
  // out of the background, nor in monochrome, where it is the one colour there is.
  bool toggles() const {
    return mode_ != ColourMode::Colours16DarkBackgrounds && mode_ != ColourMode::Monochrome;
  }
  // The cell as the colour mode can show it.
  Cell shownAs(const Cell& want) const;

  ColourMode mode_;
  bool valid_ = false;
  int top_ = 0, left_ = 0;
  Frame shown_;
  int row_ = -1, column_ = -1;  // where the terminal's cursor is; -1: not known
  bool colourKnown_ = false;
  Rgb fg_ = 0, bg_ = 0;    // the colours shown
  bool reversed_ = false;  // reverse video on: other output only ever turns it off
  bool cursorVisible_ = false;
  int scannedRow_ = -1, scannedTo_ = 0;  // the cells swapForRun looked at last
};

}  // namespace platform::terminal
