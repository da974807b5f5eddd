// Palette effects: palette registers re-pointed with setPaletteEntry (register kept modulo 16,
// colour modulo 64), DAC registers written through the two DAC ports.
#include "promo/promo_parts.h"

namespace promo {

namespace {
constexpr int dacWriteIndex = 0x3C8;
constexpr int dacData = 0x3C9;
}  // namespace

// Register 255 is register 15, colour 64 is colour 0: colour index 15 shows black.
void hideColour15(svc::Services& s) {
  s.setPaletteEntry(255, 64);
}

// DAC register 12 pure red, DAC register 9 pure blue.
void setStartColours(svc::Services& s) {
  s.writePort(dacWriteIndex, 12);
  s.writePort(dacData, 63);
  s.writePort(dacData, 0);
  s.writePort(dacData, 0);
  s.writePort(dacWriteIndex, 9);
  s.writePort(dacData, 0);
  s.writePort(dacData, 0);
  s.writePort(dacData, 63);
}

void initRedLevels(State& st) {
  for (int k = 1; k <= 5; ++k) st.redLevels[k] = static_cast<float>(63.0L / 6 * k);
}

void paletteSweep1(svc::Services& s) {
  for (float i = 1; i <= 5; i = i + 1) s.setPaletteEntry(s.toInteger(i), s.toInteger(i));
}

// Registers (150 + i) mod 16 get (13 + i) mod 64; the multiple of 256 drops out.
void paletteSweep2(svc::Services& s) {
  for (float i = 1; i <= 50; i = i + 1)
    s.setPaletteEntry(s.toInteger(150 + i), s.toInteger(256 * (i - 1) + 13 + i));
}

// Each register r is written 16 times and ends at 48 + r.
void paletteSweep3(svc::Services& s) {
  for (float i = 0; i <= 255; i = i + 1) s.setPaletteEntry(s.toInteger(i), s.toInteger(i));
}

// DAC registers 1..5 become pure reds of the five levels, rounded halves to even.
void uploadRedLevels(svc::Services& s, State& st) {
  s.writePort(dacWriteIndex, 1);
  for (int k = 1; k <= 5; ++k) {
    s.writePort(dacData, s.toInteger(st.redLevels[k]));
    s.writePort(dacData, 0);
    s.writePort(dacData, 0);
  }
}

// Every level moves one place up; the fifth comes round to the first.
void rotateRedLevels(State& st) {
  float kept = st.redLevels[5];
  for (int k = 5; k >= 2; --k) st.redLevels[k] = st.redLevels[k - 1];
  st.redLevels[1] = kept;
}

}  // namespace promo
