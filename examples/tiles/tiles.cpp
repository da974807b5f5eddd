#include "tiles/tiles.h"

#include <cstdint>
#include <cstring>

namespace tiles {

namespace {

// An integer element of an array of 16-bit integers (two bytes, little-endian).
std::int16_t integerAt(svc::Services& s, svc::Array& array, int index) {
  std::int16_t value;
  std::memcpy(&value, s.arrayElement(array, index).data(), sizeof value);
  return value;
}
void setIntegerAt(svc::Services& s, svc::Array& array, int index, std::int16_t value) {
  std::memcpy(s.arrayElement(array, index).data(), &value, sizeof value);
}

// The name and the tile size, from one typed line ("ANN, 16"); a size out of 8..32 is 16.
struct Answers {
  svc::Text name;
  int size;
};
Answers askTheUser(svc::Services& s) {
  s.setColors(15, 1);
  s.clearScreen();
  s.printText("TILES: PIXEL BLOCKS, THE PALETTE AND THE DAC");
  s.endLine();
  s.endLine();
  s.setColors(14);
  s.inputLine(svc::Text("NAME, TILE SIZE (8..32)"));
  Answers answers{s.inputTextItem(), s.toInteger(s.inputNumberItem())};
  if (answers.name.empty()) answers.name = "NOBODY";
  if (answers.size < 8 || answers.size > 32) answers.size = 16;
  // A prompt of its own, without "? ", and the reply on the same line.
  s.setColors(7);
  s.inputLine(svc::Text("PRESS ENTER TO DRAW "), true, true);
  s.printText("OK");
  return answers;
}

// Colours 1..15 show DAC registers 48..62, a ramp from blue to red: the red levels are kept in
// an array of computed bounds, and the registers loaded through the DAC's ports in one run.
void loadRamp(svc::Services& s) {
  svc::Array red(2);
  s.checkArrayUnallocated(red);
  s.allocateArray(red, 1, 15);
  for (int i = 1; i <= 15; ++i) setIntegerAt(s, red, i, s.checkInteger((i - 1) * 63 / 14));
  s.writePort(0x3C8, kFirstRamp);
  for (int i = 1; i <= 15; ++i) {
    const int level = integerAt(s, red, i);
    s.writePort(0x3C9, level);
    s.writePort(0x3C9, 16);
    s.writePort(0x3C9, 63 - level);
  }
  turnPalette(s, 0);
}

// The tile in the drawing area's corner: stripes through the 15 colours and a ring of colour 0.
void drawTile(svc::Services& s, int size) {
  for (int y = 0; y < size; ++y) s.drawLine(0, y, size - 1, y, 1 + y * 15 / size, svc::filledBox);
  s.drawCircle(size / 2, size / 2, size / 3, 0, 1.0);
}

}  // namespace

void turnPalette(svc::Services& s, int turn) {
  for (int i = 1; i <= 15; ++i) s.setPaletteEntry(i, kFirstRamp + (i - 1 + turn) % 15);
}

void runTiles(svc::Services& s) {
  s.startProgram();
  const Answers answers = askTheUser(s);

  s.setScreenMode(7);
  loadRamp(s);
  s.setColors(15);
  s.printText(answers.name + "'S TILES");
  s.moveCursor(25, 1);
  s.printText("LEFT, RIGHT: PALETTE   ESC: END");

  // From here on (0, 0) is the drawing area's top left corner, and nothing is drawn outside it.
  s.setViewport(kAreaLeft, kAreaTop, kAreaRight, kAreaBottom, false);
  const int size = answers.size;
  drawTile(s, size);
  svc::Array tile(2);
  s.allocateArray(tile, 0, static_cast<int>((svc::pixelBlockBytes(size, size) + 1) / 2) - 1);
  s.captureBlock(0, 0, size - 1, size - 1, tile);
  for (int action = svc::blockXor; action <= svc::blockInvert; ++action) {
    const int x = action * (size + 8), y = size + 8;
    s.drawLine(x, y, x + size - 1, y + size - 1, kUnderColour, svc::filledBox);
    s.placeBlock(x, y, tile, action);
  }

  int turn = 0;
  for (;;) {
    const svc::Text key = s.readKey();
    if (key == svc::key::escape) break;
    if (key == svc::key::right || key == svc::key::left) {
      turn = (turn + (key == svc::key::right ? 1 : 14)) % 15;
      turnPalette(s, turn);
    }
  }
  s.clearScreen();
  s.closeAllFiles();
  s.endProgram();
}

}  // namespace tiles
