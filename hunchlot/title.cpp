// The title screen with its quit poll, and the rules header of every game.
#include "hunchlot/game.h"
#include "hunchlot/texts.h"

namespace hunchlot {

void writeLineAt(svc::Services& s, int row, int column, const svc::Text& text) {
  s.moveCursor(row, column);
  s.printText(text);
  s.endLine();
}

void writeLines(svc::Services& s, std::span<const svc::Text> lines) {
  for (const svc::Text& line : lines) {
    s.printText(line);
    s.endLine();
  }
}

bool drawTitleScreen(svc::Services& s) {
  // The title appears one step per clock tick (about 0.6 s in all), as the "$" frame is paced,
  // so that a "Q" can be pressed while it is drawn. The poll follows the last step at once: a
  // key pressed once the prompt shows starts the game.
  auto step = [&s](auto draw) {
    draw();
    s.waitNextTick();
  };
  step([&] {
    s.setColors(14, 0);
    s.moveCursor(2, 1);
    writeLines(s, makerBanner);
  });
  step([&] {
    s.setColors(12, 0);
    writeLines(s, presentsBanner);
  });
  step([&] {
    s.setColors(11, 0);
    writeLineAt(s, 8, 10, advertisingLine);
  });
  step([&] {
    s.setColors(15, 2);
    writeLineAt(s, 9, 10, releaseLine);
  });
  step([&] {
    s.setColors(13, 0);
    writeLineAt(s, 10, 10, addressLine);
  });
  step([&] {
    s.setColors(15, 1);
    writeLineAt(s, 11, 10, authorLine);
  });
  step([&] { writeLineAt(s, 12, 10, rightsLine); });
  step([&] { writeLineAt(s, 13, 10, description[0]); });
  step([&] { writeLineAt(s, 14, 10, description[1]); });
  step([&] { writeLineAt(s, 15, 10, description[2]); });
  writeLineAt(s, 23, 5, startPrompt);

  // A single poll: only a "Q" typed while the screen was drawn skips the games.
  return s.compareStrings(s.readKey(), "Q") == svc::Order::Equal;
}

void writeRulesHeader(svc::Services& s) {
  s.setColors(13, 0);
  s.printText(gameTitle);
  s.endLine();
  s.endLine();
  writeLines(s, rulesLines);
  s.endLine();
}

}  // namespace hunchlot
