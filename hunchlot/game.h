#pragma once
// The guessing game's own state and its named operations, one screen each.
#include <cstdint>
#include <span>

#include "services/services.h"

namespace hunchlot {

// The game counters kept across games, read by the final screen.
struct Tally {
  std::int16_t gamesCompleted = 0;  // games won so far
  std::int16_t longGames = 0;       // games won after more than 9 entries
};

// The variables of the game, alive for the whole run.
struct GameState {
  std::int16_t secretNumber = 0;  // 1..100, drawn at the start of each game
  std::int16_t guess = 0;         // the latest entry
  std::int16_t tries = 0;         // entries in the current game; 0 between games
  svc::Text playAgainAnswer;
};

// One game, from drawing the secret number to the win line; updates the tally.
void playOneGame(svc::Services& s, GameState& game, Tally& tally);
// Asks "PLAY AGAIN Y/N:"; yes exactly for the answer "Y".
bool askPlayAgain(svc::Services& s, GameState& game);

// moveCursor(row, column), then the text and a line end.
void writeLineAt(svc::Services& s, int row, int column, const svc::Text& text);
// Lines of text, each followed by a line end, from the cursor on.
void writeLines(svc::Services& s, std::span<const svc::Text> lines);

// The title screen, then one key poll; yes when that poll read "Q".
bool drawTitleScreen(svc::Services& s);
// The game title and rules at the top of a cleared screen; leaves the cursor at row 9.
void writeRulesHeader(svc::Services& s);

// Runs the "$" frame around the title screen until a key is read.
void runDollarFrame(svc::Services& s);

// Fills the 640x480 screen with 160 random discs; "X" ends it early.
void runCircleShower(svc::Services& s);

// The score screen on the graphics screen; returns when the space bar is read.
void showFinalScreen(svc::Services& s, const Tally& tally);

}  // namespace hunchlot
