// The title screen with its quit poll, and the rules header of every game.
#include "hunchlot/game.h"
#include "hunchlot/texts.h"

namespace hunchlot {

bool drawTitleScreen(svc::Services& s) {
  s.setColors(14, 0);
  s.moveCursor(2, 1);
  for (const svc::Text& line : makerBanner) {
    s.printText(line);
    s.endLine();
  }
  s.setColors(12, 0);
  for (const svc::Text& line : presentsBanner) {
    s.printText(line);
    s.endLine();
  }
  s.setColors(11, 0);
  s.moveCursor(8, 10);
  s.printText(advertisingLine);
  s.endLine();
  s.setColors(15, 2);
  s.moveCursor(9, 10);
  s.printText(releaseLine);
  s.endLine();
  s.setColors(13, 0);
  s.moveCursor(10, 10);
  s.printText(addressLine);
  s.endLine();
  s.setColors(15, 1);
  s.moveCursor(11, 10);
  s.printText(authorLine);
  s.endLine();
  s.moveCursor(12, 10);
  s.printText(rightsLine);
  s.endLine();
  s.moveCursor(13, 10);
  s.printText(description[0]);
  s.endLine();
  s.moveCursor(14, 10);
  s.printText(description[1]);
  s.endLine();
  s.moveCursor(15, 10);
  s.printText(description[2]);
  s.endLine();
  s.moveCursor(23, 5);
  s.printText(startPrompt);
  s.endLine();

  // A single poll: only a "Q" typed while the screen was drawn skips the games.
  return s.compareStrings(s.readKey(), "Q") == svc::Order::Equal;
}

void writeRulesHeader(svc::Services& s) {
  s.setColors(13, 0);
  s.printText(gameTitle);
  s.endLine();
  s.endLine();
  for (const svc::Text& line : rulesLines) {
    s.printText(line);
    s.endLine();
  }
  s.endLine();
}

}  // namespace hunchlot
