#include "vgademo/vgademo.h"

#include <cmath>

namespace vgademo {

namespace {

// DAC register i: a ramp of 64 levels of red (0..63), green (64..127), blue (128..191) and
// grey (192..255), uploaded through the DAC ports in one run.
void loadRamps(svc::Services& s) {
  s.writePort(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    const int level = i & 63, ramp = i >> 6;
    s.writePort(0x3C9, ramp == 0 || ramp == 3 ? level : 0);
    s.writePort(0x3C9, ramp == 1 || ramp == 3 ? level : 0);
    s.writePort(0x3C9, ramp == 2 || ramp == 3 ? level : 0);
  }
}

// The border (overscan) register of the attribute controller: reading the input status readies
// its index port, then index 0x11 (with the palette kept on, bit 5) and the DAC register.
void setBorder(svc::Services& s, int colour) {
  s.readPort(0x3DA);
  s.writePort(0x3C0, 0x31);
  s.writePort(0x3C0, colour);
}

// The speaker through the timer's channel 2 (a square wave, mode 3) and the speaker gate.
void speakerOn(svc::Services& s, double frequency) {
  const int count = static_cast<int>(std::lround(1193180 / frequency));
  s.writePort(0x43, 0xB6);
  s.writePort(0x42, count & 255);
  s.writePort(0x42, count >> 8);
  s.writePort(0x61, s.readPort(0x61) | 3);
}

void speakerOff(svc::Services& s) {
  s.writePort(0x61, s.readPort(0x61) & 0xFC);
}

constexpr int kRed = 63, kGreen = 127, kBlue = 191, kWhite = 255;

}  // namespace

void runDemo(svc::Services& s, bool sound) {
  s.startProgram();
  s.setScreenMode(13);
  loadRamps(s);
  setBorder(s, kBlue - 32);

  s.setColors(kWhite);
  s.moveCursor(1, 16);
  s.printText(s.upperText("vga demo"));
  // Every colour once: one column each.
  for (int c = 0; c < 256; ++c) s.drawLine(32 + c, 16, 32 + c, 47, c, svc::plainLine);
  s.drawLine(20, 56, 299, 175, kWhite, svc::outlineBox);
  s.drawLine(40, 100, 100, 150, kRed, svc::filledBox);
  s.drawLine(120, 100, 280, 160, kGreen, svc::plainLine);

  // Text made with the text functions: a number read from a text and printed back, and the
  // character after "A".
  s.moveCursor(24, 2);
  s.printText("VAL(3.5E2)=" + s.numberText(s.textValue("3.5E2")) +
              "NEXT=" + s.charText(s.charCode("A") + 1));

  // The ball runs along the top of the box, a step each tick, while the tones play.
  for (int frame = 0; frame < kFrames; ++frame) {
    if (sound && frame == kSoundFrame) s.sound(kSoundFrequency, kSoundTicks);
    if (sound && frame == kSpeakerOnFrame) speakerOn(s, kSpeakerFrequency);
    if (sound && frame == kSpeakerOffFrame) speakerOff(s);
    const int x = 26 + 7 * frame;
    if (frame > 0) s.drawLine(x - 7, 62, x - 1, 68, 0, svc::filledBox);
    s.drawLine(x, 62, x + 6, 68, kWhite - 16, svc::filledBox);
    s.waitNextTick();
  }

  s.moveCursor(25, 14);
  s.printText("PRESS A KEY");
  while (s.readKey().empty()) {
  }
  s.clearScreen();
  s.endProgram();
}

}  // namespace vgademo
