// The ticker along text row 24: the strip moves one cell left, and the next character of the
// advertising lines enters at column 39 in the colour its latest colour code selected.
#include <array>

#include "promo/promo_parts.h"

namespace promo {

// Each line begins with a space and holds one colour code, its second character.
// clang-format off
const std::string_view adLines =
    "\" %Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs ..A PREMIUM COMMERCIAL BBS SOFTWARE \"\r"
    "\" #VARLOW COUNTY HOME OF QRTX List HADLOWE TWP., ZZ 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" *VISIT THE MORV ANSI-ART GALLERIES Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" $NEVER ANY RATIOS OR FEES Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" &METRO-QUELLAN BULLETIN BOARD SERVICE 555 AREA CODE HQ. Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" %six Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" $seven Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" #eight Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" *nine Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" @ten Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" &eleven Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" %twelve Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" %thirteen Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" #fourteen Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" *fifthteen Morv Entertainment Presents 555-010-4321 6pm 12am daily a pcboard 15.3/2 bbs .. \"\r"
    "\" @ THEN END IS INSIGHT!!!!\"\r"
    "\x1a";
// clang-format on

namespace {

struct ColourCode {
  const char* code;
  int colour;
};

// In the order in which they are tested.
constexpr std::array<ColourCode, 7> colourCodes{{
    {"*", 14},
    {"@", 13},
    {"#", 6},
    {"$", 9},
    {"%", 10},
    {"^", 11},
    {"&", 15},
}};

constexpr const char* allCodes = "*@#$%^&";
constexpr int lineCount = 16;

}  // namespace

void startTicker(svc::Services& s, State& st) {
  st.adLine = s.readTextItem();
  st.adLineNumber = 1;
  st.adPosition = 1;
}

// Index range 0..2496 of 2-byte elements: 4994 bytes, more than the 2964 the strip needs.
void createTickerBlock(svc::Services& s, State& st) {
  s.checkArrayUnallocated(st.tickerBlock);
  s.allocateArray(st.tickerBlock, 0, 2496);
}

void tickerStep(svc::Services& s, State& st) {
  // Shift x 16..311 of the strip y 180..199 eight pixels left.
  s.captureBlock(16, 180, 311, 199, st.tickerBlock);
  s.placeBlock(8, 180, st.tickerBlock, svc::blockReplace);
  s.moveCursor(24, 39);

  svc::Text adChar;
  do {
    adChar = s.substring(st.adLine, s.toInteger(st.adPosition), 1);
    st.adPosition = st.adPosition + 1;
    if (s.textLength(st.adLine) < st.adPosition) {
      // That was the line's last character; the next line follows, after line 16 line 1.
      st.adPosition = 1;
      st.adLineNumber = st.adLineNumber + 1;
      if (st.adLineNumber > lineCount) {
        st.adLineNumber = 1;
        s.rewindTextTable();
      }
      st.adLine = s.readTextItem();
    }
    for (const ColourCode& c : colourCodes) {
      if (s.compareStrings(adChar, c.code) == svc::Order::Equal) st.tickerColour = c.colour;
    }
    // A colour code is not shown and takes no step of its own.
  } while (s.findText(1, allCodes, adChar) > 0);

  s.setColors(s.toInteger(st.tickerColour));
  s.printText(adChar);
}

}  // namespace promo
