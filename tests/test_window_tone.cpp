// The beep's audio device: open (with the audio library) only while a tone plays, opened fast
// enough that the tone starts within a clock tick, never opened when muted.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "pc/clock.h"
#include "platform/window/messages.h"
#include "platform/window/tone_player.h"

namespace {

using Clock = std::chrono::steady_clock;

class TonePlayerTest : public testing::Test {
 protected:
  // Runs before each test and overwrites the variable, so a driver name set by an earlier test
  // does not carry over.
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  // The player is local to the test body, so it is destroyed before SDL shuts down. The next test
  // then starts with no subsystem initialised.
  void TearDown() override { SDL_Quit(); }
};

TEST_F(TonePlayerTest, DeviceOpenOnlyWhileATonePlays) {
  platform::window::TonePlayer tone(false);
  EXPECT_FALSE(tone.open()) << "opened before the first beep";
  auto start = Clock::now();
  tone.start(pc::toneFrequency(1492), 0.1);
  EXPECT_LT(Clock::now() - start, std::chrono::duration<double>(pc::kSecondsPerTick))
      << "the tone does not start within a tick";
  EXPECT_TRUE(tone.open());
  tone.idle();
  EXPECT_TRUE(tone.open()) << "closed while the tone plays";
  auto until = Clock::now() + std::chrono::seconds(2);
  while (tone.open() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tone.idle();
  }
  EXPECT_FALSE(tone.open()) << "still open after the tone";
  // With the device the audio library's client of the sound server goes, and its threads.
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_AUDIO)) << "the audio library still runs after the tone";
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100)) << "closed before the tone ended";
  // The next beep opens it again.
  tone.start(pc::toneFrequency(1492), 0.05);
  EXPECT_TRUE(tone.open());
  tone.drain();
  EXPECT_FALSE(tone.open());
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_AUDIO));
}

TEST_F(TonePlayerTest, MutedNeverOpensTheDevice) {
  platform::window::TonePlayer tone(true);
  tone.start(800, 0.1);
  EXPECT_FALSE(tone.open());
  // A zero mask shows that the audio subsystem was not even initialised.
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_AUDIO));
}

TEST_F(TonePlayerTest, NoDeviceSaysSoOnceAndStaysSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  platform::window::TonePlayer tone(false);
  pc::setMessageName("hunchlot");
  testing::internal::CaptureStderr();
  tone.start(800, 0.1);
  tone.start(800, 0.1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "hunchlot: no audio device; the beep is silent\n");
  EXPECT_FALSE(tone.open());
}

}  // namespace
