#include "platform/terminal/capabilities.h"

// unibilium's header declares its functions for C only.
extern "C" {
#include <unibilium.h>
}

#include <cstring>
#include <string_view>

namespace platform::terminal {

namespace {

// A family of terminal types: the TERM values starting with `prefix`; the first that matches
// holds, the last one (empty prefix) stands for xterm and everything like it.
struct Family {
  std::string_view prefix;
  bool addressing;       // moves its cursor
  bool alternateScreen;  // has xterm's alternate screen (when terminfo does not say)
  ColourMode mostColours;
  bool asksSixel;
  CellShape cells;
};

constexpr Family kFamilies[] = {
    // Emacs's shell buffer, a serial line without a known terminal: lines of text.
    {"dumb", false, false, ColourMode::Monochrome, false, CellShape::HalfBlocks},
    // The Linux console: 16 foreground colours but only the 8 dark backgrounds, no alternate
    // screen, no sixel; its font has the PC's block characters.
    {"linux", true, false, ColourMode::Colours16DarkBackgrounds, false, CellShape::HalfBlocks},
    // DEC's video terminals: no colour (the VT340 shows sixel, its answer says so).
    {"vt1", true, false, ColourMode::Monochrome, true, CellShape::HalfBlocks},
    {"vt2", true, false, ColourMode::Monochrome, true, CellShape::HalfBlocks},
    {"vt3", true, false, ColourMode::Monochrome, true, CellShape::HalfBlocks},
    {"vt4", true, false, ColourMode::Monochrome, true, CellShape::HalfBlocks},
    {"vt5", true, false, ColourMode::Monochrome, true, CellShape::HalfBlocks},
    // These draw the block symbols themselves, the legacy computing ones too.
    {"xterm-kitty", true, true, ColourMode::TrueColour, true, CellShape::Sextants},
    {"foot", true, true, ColourMode::TrueColour, true, CellShape::Sextants},
    {"wezterm", true, true, ColourMode::TrueColour, true, CellShape::Sextants},
    {"", true, true, ColourMode::TrueColour, true, CellShape::HalfBlocks},
};

const Family& familyOf(std::string_view term) {
  for (const Family& f : kFamilies) {
    if (term.substr(0, f.prefix.size()) == f.prefix) return f;
  }
  return kFamilies[std::size(kFamilies) - 1];
}

// The richer a mode, the higher.
int richness(ColourMode mode) {
  switch (mode) {
    case ColourMode::Monochrome:
      return 0;
    case ColourMode::Colours16DarkBackgrounds:
      return 1;
    case ColourMode::Colours16:
      return 2;
    case ColourMode::Colours256:
      return 3;
    case ColourMode::TrueColour:
      return 4;
  }
  return 0;
}

// A terminfo string without its padding marks ("$<5>"); empty when there is none.
std::string capability(const unibi_term* ti, unibi_string which) {
  const char* s = unibi_get_str(ti, which);
  std::string out;
  for (const char* p = s; p && *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      if (const char* end = std::strchr(p, '>')) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

}  // namespace

Terminfo readTerminfo(const char* term) {
  Terminfo info;
  unibi_term* ti = term && *term ? unibi_from_term(term) : nullptr;
  if (!ti) return info;
  info.found = true;
  info.cursorAddress = unibi_get_str(ti, unibi_cursor_address) != nullptr;
  info.colours = unibi_get_num(ti, unibi_max_colors);
  info.enterAlternate = capability(ti, unibi_enter_ca_mode);
  info.leaveAlternate = capability(ti, unibi_exit_ca_mode);
  info.hideCursor = capability(ti, unibi_cursor_invisible);
  info.showCursor = capability(ti, unibi_cursor_normal);
  info.noWrap = capability(ti, unibi_exit_am_mode);
  info.wrap = capability(ti, unibi_enter_am_mode);
  info.bell = capability(ti, unibi_bell);
  unibi_destroy(ti);
  return info;
}

Capabilities capabilitiesFor(const char* term, const char* colorterm, const char* termProgram,
                             const Terminfo& info) {
  const std::string_view name = term ? term : "";
  // No TERM at all: nothing says the cursor can be moved.
  const Family& family = name.empty() ? kFamilies[0] : familyOf(name);
  Capabilities c;
  c.addressing = family.addressing && (!info.found || info.cursorAddress);
  if (info.found) {
    // Terminfo knows this terminal: what it lacks is not there.
    c.enterAlternate = info.enterAlternate;
    c.leaveAlternate = info.leaveAlternate;
    c.hideCursor = info.hideCursor;
    c.showCursor = info.showCursor;
    c.noWrap = info.noWrap;
    c.wrap = info.wrap;
    c.bell = info.bell;
  } else {
    if (family.alternateScreen) {
      c.enterAlternate = "\x1b[?1049h";
      c.leaveAlternate = "\x1b[?1049l";
    }
    c.hideCursor = "\x1b[?25l";
    c.showCursor = "\x1b[?25h";
    c.noWrap = "\x1b[?7l";
    c.wrap = "\x1b[?7h";
    c.bell = "\a";
  }
  if (!family.alternateScreen) c.enterAlternate.clear(), c.leaveAlternate.clear();
  ColourMode colours = detectColourMode(colorterm, term, info.colours);
  // Terminfo knows the type and gives it no colours: monochrome, unless COLORTERM says more.
  if (info.found && info.colours < 8 && colours == ColourMode::Colours16)
    colours = ColourMode::Monochrome;
  c.colours = richness(colours) > richness(family.mostColours) ? family.mostColours : colours;
  c.asksSixel = family.asksSixel && c.addressing;
  c.cells = family.cells;
  if (termProgram && std::string_view(termProgram) == "WezTerm") c.cells = CellShape::Sextants;
  return c;
}

}  // namespace platform::terminal
