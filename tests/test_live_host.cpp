// The live host core over a scripted backend: when it sleeps and for how long, when it paints,
// how drawing is paced, the key queue's bound and the order and status of the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/gif_recorder.h"
#include "kit/live_host.h"
#include "pc/clock.h"

namespace {

using pc::Purpose;

// A backend whose clock moves only in its waits: to the deadline, or to the next key that is
// due before it.
struct Script {
  double clock = 0;
  std::map<double, pc::KeyEvent> keys;  // arrival time, key
  std::vector<double> sleeps;           // the deadline of each wait that let time pass
  std::vector<double> paints;           // when each paint happened
  std::vector<bool> paintedEverything;
  double period = 1.0 / 60;
  std::vector<std::string> events;  // "restore" and the like, in order
};

class ScriptedBackend final : public pc::Backend {
 public:
  explicit ScriptedBackend(Script& script) : s_(script) {}
  double now() override { return s_.clock; }
  void waitInput(double deadline, Purpose) override {
    if (deadline > s_.clock) {
      s_.sleeps.push_back(deadline);
      double until = deadline;
      if (!s_.keys.empty()) until = std::min(until, s_.keys.begin()->first);
      if (std::isinf(until)) throw std::logic_error("the core sleeps forever");
      s_.clock = std::max(s_.clock, until);
    }
    while (!s_.keys.empty() && s_.keys.begin()->first <= s_.clock) {
      host().keys().push(s_.keys.begin()->second);
      s_.keys.erase(s_.keys.begin());
    }
  }
  bool paint(const pc::Screen& screen, const pc::Changes& changed, pc::Phases phases,
             double at) override {
    if (host().recording()) host().recordScreen(screen, phases, at);
    s_.paints.push_back(at);
    s_.paintedEverything.push_back(changed.everything());
    return true;
  }
  double refreshAfter(double at) override { return at + s_.period; }
  void tone(double, double) override { s_.events.push_back("tone"); }
  bool restore(const pc::Screen&, const pc::Outcome&, const pc::Stop*, int) override {
    s_.events.push_back("restore");
    return true;
  }

 private:
  Script& s_;
};

// A recorder whose file cannot be written.
class FailingRecorder final : public pc::Recorder {
 public:
  explicit FailingRecorder(std::vector<std::string>& events) : events_(events) {}
  void show(const pc::Picture&, double) override { events_.push_back("show"); }
  std::string complete(double) override {
    events_.push_back("complete");
    return "cannot write x.gif: File too large";
  }
  std::string commit() override { return ""; }

 private:
  std::vector<std::string>& events_;
};

// A recorder that keeps when each picture came and when the recording ended.
class LoggingRecorder final : public pc::Recorder {
 public:
  LoggingRecorder(std::vector<double>& shown, double& ended) : shown_(shown), ended_(ended) {}
  void show(const pc::Picture&, double seconds) override { shown_.push_back(seconds); }
  std::string complete(double seconds) override {
    ended_ = seconds;
    return "";
  }
  std::string commit() override { return ""; }

 private:
  std::vector<double>& shown_;
  double& ended_;
};

pc::Screen textScreen() {
  pc::Screen screen;
  screen.chars.assign(80 * 25, ' ');
  screen.attrs.assign(80 * 25, 7);
  return screen;
}

std::unique_ptr<pc::LiveHost> hostOver(Script& script, pc::LiveSettings settings = {}) {
  settings.programName = "hunchlot";
  return std::make_unique<pc::LiveHost>(std::make_unique<ScriptedBackend>(script),
                                        std::move(settings));
}

// A host that records from the start into a LoggingRecorder.
std::unique_ptr<pc::LiveHost> recordingHostOver(Script& script, pc::LiveSettings settings,
                                                std::vector<double>& shown, double& ended) {
  settings.recordPath = "x.gif";
  settings.makeRecorder = [&shown, &ended](const std::string&) {
    return std::make_unique<LoggingRecorder>(shown, ended);
  };
  return hostOver(script, std::move(settings));
}

TEST(LiveHost, AKeyWaitSleepsUntilTheNextThingThatIsDue) {
  struct Case {
    const char* what;
    bool readsClock, cursor, blink, cursorPhases;
    double wakeEvery;  // seconds between wake-ups before the key; 0: none
  } cases[] = {
      {"a still screen sleeps until the key", false, false, false, true, 0},
      {"a clock read ends the wait at the tick", true, false, false, true, pc::kSecondsPerTick},
      {"a painted cursor wakes at its phases", false, true, false, true, 8 / pc::kRefreshHz},
      {"a cursor the display blinks wakes nothing", false, true, false, false, 0},
      {"blinking characters wake at their phases", false, false, true, false, 16 / pc::kRefreshHz},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script script;
    script.keys[1.0] = {'x', 0x2D};
    pc::LiveSettings settings;
    settings.drawsCursorPhases = c.cursorPhases;
    auto host = hostOver(script, settings);
    pc::Screen screen = textScreen();
    screen.cursorShown = c.cursor;
    if (c.blink) screen.attrs[0] = 0x87;
    screen.changes.markEverything();
    host->update(screen);
    screen.changes.clear();
    if (c.readsClock) host->ticks();
    host->wait(pc::WaitFor::Key, screen);
    if (c.readsClock) {
      // One sleep, until the tick after the start; the key is not there yet.
      ASSERT_EQ(script.sleeps.size(), 1u);
      EXPECT_NEAR(script.sleeps[0], c.wakeEvery, 1e-9);
      EXPECT_FALSE(host->nextKey());
      continue;
    }
    EXPECT_DOUBLE_EQ(script.clock, 1.0) << "the wait ends with the key";
    EXPECT_TRUE(host->nextKey());
    const std::size_t expected = c.wakeEvery > 0 ? static_cast<std::size_t>(1.0 / c.wakeEvery) : 0;
    ASSERT_EQ(script.sleeps.size(), expected + 1) << "the phases, then the sleep the key ends";
    for (std::size_t i = 0; i < expected; ++i) {
      EXPECT_NEAR(script.sleeps[i], (i + 1) * c.wakeEvery, 1e-9);
    }
    EXPECT_TRUE(std::isinf(script.sleeps.back()) || c.wakeEvery > 0);
    // Each phase change was painted, and nothing else after the first picture.
    EXPECT_EQ(script.paints.size(), expected + 1);
  }
}

TEST(LiveHost, ChangesArePaintedOncePerRefreshAndBeforeAWait) {
  Script script;
  auto host = hostOver(script);
  pc::Screen screen = textScreen();
  // The first picture, shown at the program's first wait.
  screen.changes.markEverything();
  host->update(screen);
  screen.changes.clear();
  host->ticks();
  host->wait(pc::WaitFor::Tick, screen);
  ASSERT_EQ(script.paints.size(), 1u);
  // A change every millisecond for 100 ms of drawing, as fast as the program goes.
  for (int i = 0; i < 100; ++i) {
    screen.changes.add({i % 80, 0, 1, 1});
    host->update(screen);
    screen.changes.clear();
    script.clock += 0.001;
  }
  EXPECT_LE(script.paints.size(), 8u) << "at most one paint per 1/60 s";
  for (std::size_t i = 1; i < script.paints.size(); ++i) {
    EXPECT_GE(script.paints[i] - script.paints[i - 1], script.period - 1e-9);
  }
  EXPECT_TRUE(script.paintedEverything.front()) << "the first paint is of everything";
  // The last changes are shown by the refresh deadline, not only at the next tick.
  const double lastPaint = script.paints.back();
  const std::size_t painted = script.paints.size();
  host->ticks();
  host->wait(pc::WaitFor::Tick, screen);
  EXPECT_EQ(script.paints.size(), painted + 1);
  EXPECT_LE(script.paints.back(), lastPaint + script.period + 1e-9);
  EXPECT_NEAR(script.clock, 3 * pc::kSecondsPerTick, 1e-9) << "the wait ends at the tick";
}

TEST(LiveHost, DrawingTakesItsTimeAtTheChosenSpeed) {
  struct Case {
    pc::Speed speed;
    double after;  // seconds on the clock after 0.1 s of period-PC work
  } cases[] = {{pc::Speed::instant(), 0}, {pc::Speed::period(), 0.1}, {pc::Speed{2}, 0.05}};
  for (const Case& c : cases) {
    Script script;
    pc::LiveSettings settings;
    settings.speed = c.speed;
    auto host = hostOver(script, settings);
    pc::Screen screen = textScreen();
    for (int i = 0; i < 100; ++i) {
      screen.busySeconds = 0.001;
      screen.changes.add({i % 80, 0, 1, 1});
      host->update(screen);
      screen.changes.clear();
    }
    EXPECT_NEAR(script.clock, c.after, 0.0021) << c.speed.factor;
    // The drawing was shown while it went on.
    if (c.after > 0) {
      EXPECT_GE(script.paints.size(), 2u);
    }
  }
}

TEST(LiveHost, AKeyDuringPacedDrawingDropsTheRestOfThePace) {
  // 10 s of period-PC drawing in 1 ms steps; a key at 1 s, then the program takes it after
  // the drawing and draws 0.1 s more.
  struct Case {
    const char* what;
    pc::Speed speed;
    double drawn;  // the clock when the drawing is done
  } cases[] = {{"period", pc::Speed::period(), 1.0}, {"twice as fast", pc::Speed{2}, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script script;
    script.keys[1.0] = {'x', 0x2D};
    pc::LiveSettings settings;
    settings.speed = c.speed;
    auto host = hostOver(script, settings);
    pc::Screen screen = textScreen();
    screen.busySeconds = 0.001;
    int steps = 0;
    for (; steps < 10000; ++steps) {
      screen.changes.add({steps % 80, 0, 1, 1});
      host->update(screen);
      screen.changes.clear();
    }
    EXPECT_NEAR(script.clock, c.drawn, 0.0021) << "the drawing ends with the key";
    EXPECT_GE(script.paints.size(), 2u) << "what was drawn before the key was shown";
    ASSERT_TRUE(host->nextKey());
    // Taken: the pace is back.
    const double taken = script.clock;
    for (int i = 0; i < 100; ++i) host->update(screen);
    EXPECT_NEAR(script.clock - taken, c.speed.seconds(0.1), 0.0021);
  }
}

TEST(LiveHost, TheKeyQueueKeepsTheFirst64Keys) {
  pc::KeyQueue queue;
  int kept = 0;
  for (int i = 0; i < 100; ++i) kept += queue.push({static_cast<std::uint8_t>(i), 0});
  EXPECT_EQ(kept, 64);
  EXPECT_EQ(queue.pop()->character, 0);
}

TEST(LiveHost, TheEndRestoresFirstAndAFailedRecordingNamesTheProgram) {
  struct Case {
    const char* what;
    std::optional<pc::Stop> stop;
    int status;
  } cases[] = {
      {"a normal end", std::nullopt, pc::kExitUsage},
      {"a signal keeps its status", pc::Stop{pc::StopReason::Signal, 15}, 128 + 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script script;
    pc::LiveSettings settings;
    settings.recordPath = "x.gif";
    settings.makeRecorder = [&script](const std::string&) {
      return std::make_unique<FailingRecorder>(script.events);
    };
    auto host = hostOver(script, settings);
    pc::Screen screen = textScreen();
    screen.changes.markEverything();
    testing::internal::CaptureStderr();
    const int status = host->finish(screen, {}, c.stop ? &*c.stop : nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(said, "hunchlot: cannot write x.gif: File too large\n");
    EXPECT_EQ(script.events, (std::vector<std::string>{"show", "restore", "complete"}));
  }
}

// A recording run over a scripted backend, started on its blank text screen at time 0.
struct StartedRecording {
  Script script;
  std::vector<double> shown;
  double ended = -1;
  std::unique_ptr<pc::LiveHost> host = recordingHostOver(script, {}, shown, ended);
  pc::Screen screen = textScreen();

  StartedRecording() {
    screen.changes.markEverything();
    host->update(screen);
    screen.changes.clear();
  }
  // The program draws one cell at `at`.
  void drawAt(double at) {
    script.clock = at;
    screen.changes.add({0, 0, 1, 1});
    host->update(screen);
    screen.changes.clear();
  }
};

TEST(LiveHost, TheFirstPictureWaitsForTheDrawingToBegin) {
  // The program starts on a blank screen and draws for 5 ms before its first wait: the blank
  // screen is not shown (or recorded) for a refresh before the drawing.
  StartedRecording run;
  run.drawAt(0.005);
  run.host->ticks();
  run.host->wait(pc::WaitFor::Tick, run.screen);
  ASSERT_FALSE(run.script.paints.empty());
  EXPECT_DOUBLE_EQ(run.script.paints.front(), 0.005);
  ASSERT_FALSE(run.shown.empty());
  EXPECT_DOUBLE_EQ(run.shown.front(), 0.005);
}

TEST(LiveHost, AStartScreenShownForASlowProgramIsNotRecorded) {
  // The program reads the clock 0.3 s after its start, past the first picture's wait, then
  // draws: the display shows the blank start screen, the recording starts with the drawing.
  StartedRecording run;
  run.script.clock = 0.3;
  run.host->ticks();
  ASSERT_FALSE(run.script.paints.empty());
  EXPECT_DOUBLE_EQ(run.script.paints.front(), 0.3);
  EXPECT_TRUE(run.shown.empty());
  run.drawAt(0.35);
  run.host->wait(pc::WaitFor::Tick, run.screen);
  ASSERT_FALSE(run.shown.empty());
  EXPECT_GE(run.shown.front(), 0.35);
}

TEST(LiveHost, TheRecordingEndsOnTheProgramsLastPicture) {
  // The program's last picture from 1 s, then its end hands over the text screen, whose
  // drawing takes 60 ms at the period pace: the recording ends as that call is made, however
  // long its drawing or a stop takes. A run stopped from outside ends when it stops.
  struct Case {
    const char* what;
    pc::Speed speed;
    std::optional<pc::Stop> stop;
    double ended;
  } cases[] = {
      {"instant", pc::Speed::instant(), std::nullopt, 1.0},
      {"period", pc::Speed::period(), std::nullopt, 1.0},
      {"stopped by the key script", pc::Speed::period(), pc::Stop{pc::StopReason::Keys, 0}, 1.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script script;
    std::vector<double> shown;
    double ended = -1;
    pc::LiveSettings settings;
    settings.speed = c.speed;
    auto host = recordingHostOver(script, settings, shown, ended);
    pc::Screen screen = textScreen();
    screen.changes.markEverything();
    host->update(screen);
    screen.changes.clear();
    host->ticks();
    host->wait(pc::WaitFor::Tick, screen);
    script.clock = 1.0;
    screen.changes.markEverything();
    screen.busySeconds = 0.06;
    host->update(screen);
    EXPECT_NEAR(script.clock, c.speed.isInstant() ? 1.0 : 1.06, 0.0021);
    EXPECT_EQ(host->finish(screen, {}, c.stop ? &*c.stop : nullptr), 0);
    EXPECT_NEAR(ended, c.ended, 0.0021);
  }
}

TEST(LiveHost, ATextScreenPaintedAfterTheEndLeavesTheGifOnTheProgramsPicture) {
  // The display takes paints at its refresh: the text screen a program ends on is painted
  // after the call that handed it over, and a hundredth after the program's last 320x200
  // picture. The recording ends on that picture, on a 320x200 canvas.
  Script script;
  script.period = 0.008;
  const std::string path =
      ::testing::TempDir() + "live_host_end_" + std::to_string(::getpid()) + ".gif";
  pc::LiveSettings settings;
  settings.speed = pc::Speed::period();
  settings.recordPath = path;
  settings.makeRecorder = pc::makeGifRecorder;
  auto host = hostOver(script, settings);
  pc::Screen screen;
  screen.mode = 7;
  screen.columns = 40;
  screen.width = 320;
  screen.height = 200;
  screen.cellHeight = 8;
  screen.chars.assign(40 * 25, 0);
  screen.pixels.assign(320 * 200, 0);
  screen.changes.markEverything();
  host->update(screen);
  host->wait(pc::WaitFor::Tick, screen);
  script.clock = 1.004;
  screen.pixels[0] = 15;
  screen.changes.clear();
  screen.changes.add({0, 0, 1, 1});
  host->update(screen);
  ASSERT_DOUBLE_EQ(script.paints.back(), 1.004);
  script.clock = 1.006;
  pc::Screen text = textScreen();
  text.changes.markEverything();
  text.busySeconds = 0.06;
  host->update(text);
  ASSERT_NEAR(script.paints.back(), 1.012, 1e-9);
  ASSERT_EQ(host->finish(text, {}, nullptr), 0);
  std::ifstream gif(path, std::ios::binary);
  unsigned char head[10] = {};
  gif.read(reinterpret_cast<char*>(head), sizeof head);
  ASSERT_TRUE(gif) << path;
  EXPECT_EQ(head[6] | head[7] << 8, 320);
  EXPECT_EQ(head[8] | head[9] << 8, 200);
  std::remove(path.c_str());
}

TEST(LiveHost, TheToneIsHeardToItsEnd) {
  Script script;
  auto host = hostOver(script);
  pc::Screen screen = textScreen();
  host->startTone(800, 0.25);
  EXPECT_EQ(host->finish(screen, {}, nullptr), 0);
  EXPECT_DOUBLE_EQ(script.clock, 0.25);
  EXPECT_EQ(script.events, (std::vector<std::string>{"tone", "restore"}));
}

}  // namespace
