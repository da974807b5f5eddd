#pragma once
// What a terminal can show, in one table of terminal families chosen by TERM, refined by what
// terminfo says of that TERM and by COLORTERM and TERM_PROGRAM. The host draws with what this
// says and nothing more.
#include <string>

#include "platform/terminal/graphics_cells.h"
#include "platform/terminal/painter.h"

namespace platform::terminal {

// What terminfo says of a terminal type; `found` false when it has no entry for it (the strings
// are then empty and the family's defaults hold).
struct Terminfo {
  bool found = false;
  bool cursorAddress = false;  // it can move the cursor to any cell
  int colours = -1;
  std::string enterAlternate, leaveAlternate, hideCursor, showCursor, noWrap, wrap, bell;
};
// Terminfo's entry for `term` (null or empty: none), through unibilium, padding marks removed.
Terminfo readTerminfo(const char* term);

struct Capabilities {
  // It moves its cursor: else the screen goes out as lines of text.
  bool addressing = true;
  // The sequences that enter and leave the alternate screen; empty where there is none (the
  // screen is then cleared when the program leaves).
  std::string enterAlternate, leaveAlternate;
  std::string hideCursor, showCursor, noWrap, wrap, bell;
  ColourMode colours = ColourMode::Colours16;
  // Worth asking whether it shows sixel images (the device attributes).
  bool asksSixel = true;
  // The finest block characters it draws itself, whatever the font.
  CellShape cells = CellShape::HalfBlocks;
};

// The capabilities of the terminal that TERM `term` names (null: unset), with COLORTERM and
// TERM_PROGRAM as given and `info` from readTerminfo(term).
Capabilities capabilitiesFor(const char* term, const char* colorterm, const char* termProgram,
                             const Terminfo& info);

}  // namespace platform::terminal
