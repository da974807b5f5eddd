#pragma once
// tiles: a sampler of what hunchlot and promo leave out. It reads a name and a tile size from
// one typed line, loads a colour ramp into the DAC through its ports from an array, points the
// palette registers at it, draws a tile in a viewport of relative coordinates, captures it as a
// pixel block and places it five times, once with each action, over a box of colour 10. Left and
// Right turn the palette; Esc ends.
#include "services/services.h"

namespace tiles {

// The box each placement covers first: its colour meets the tile's in every action.
inline constexpr int kUnderColour = 10;
// Where the drawing area lies on the 320x200 screen: coordinates count from its top left corner.
inline constexpr int kAreaLeft = 16, kAreaTop = 24, kAreaRight = 303, kAreaBottom = 183;
// The DAC registers colours 1..15 show.
inline constexpr int kFirstRamp = 48;

// Colour i (1..15) shows ramp register (i - 1 + turn) mod 15.
void turnPalette(svc::Services& s, int turn);

void runTiles(svc::Services& s);

}  // namespace tiles
