#pragma once
// The named operations of the advertisement screen and the variables they share. Each
// operation is a plain sequence of service calls over the program state; runAdvertisement
// calls them in order, tests and benchmarks may call them one by one.
#include <array>
#include <string_view>

#include "services/services.h"

namespace promo {

// The program's variables. Numbers are single precision; every one starts at 0, every text
// empty, as after startProgram.
struct State {
  // Frame loop.
  float frameCount = 0;  // frames since the ticker last moved
  float tickStart = 0;   // 100 x the seconds clock at the start of a frame wait

  // Funnel.
  float funnelColour = 0;
  float funnelRadius = 0;

  // Red levels sent to DAC registers 1..5; element 0 is unused.
  std::array<float, 6> redLevels{};

  // Swinging banner: a fixed-bounds integer array, 470 elements = 940 bytes, the exact size
  // of the 201 x 9 block it holds.
  svc::Array bannerBlock{2, 0, 469};
  float bannerX = 0;
  float bannerSpeed = 0;

  // Ticker.
  svc::Text adLine;
  float adPosition = 0;
  float adLineNumber = 0;
  float tickerColour = 0;
  svc::Array tickerBlock{2};  // allocated by createTickerBlock
};

// The table of advertising lines in its stored form: 16 quoted texts, each ended by a carriage
// return, then the end mark 26. Handed to defineTextTable before startProgram.
extern const std::string_view adLines;

// The run in its parts: the screen with the company line and the ticker's colours; the
// picture (funnel, disc, logo, palette sweeps); the banner and ticker made ready; one
// animation frame's drawing (the ticker moves every second frame, by tickerStep).
void openScreen(svc::Services& s, State& st);
void drawPicture(svc::Services& s, State& st);
void startAnimation(svc::Services& s, State& st);
void animationStep(svc::Services& s, State& st);

// Frame pacing.
void waitForTick(svc::Services& s, State& st);

// Palette effects.
void hideColour15(svc::Services& s);
void setStartColours(svc::Services& s);
void initRedLevels(State& st);
void paletteSweep1(svc::Services& s);
void paletteSweep2(svc::Services& s);
void paletteSweep3(svc::Services& s);
void uploadRedLevels(svc::Services& s, State& st);
void rotateRedLevels(State& st);

// Funnel and disc.
void drawFunnel(svc::Services& s, State& st);
void drawRingDisc(svc::Services& s);

// Logo.
void magnifyWord(svc::Services& s);
void outlineShape(svc::Services& s);
void shadeShape(svc::Services& s);

// Banner.
void setupBanner(svc::Services& s, State& st);
void bannerStep(svc::Services& s, State& st);

// Ticker.
void startTicker(svc::Services& s, State& st);
void createTickerBlock(svc::Services& s, State& st);
void tickerStep(svc::Services& s, State& st);

}  // namespace promo
