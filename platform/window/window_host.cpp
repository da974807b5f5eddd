#include "platform/window/window_host.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "pc/clock.h"
#include "pc/escaped.h"
#include "pc/gif_recorder.h"
#include "pc/output_file.h"
#include "pc/png.h"
#include "pc/stop_signals.h"
#include "platform/window/display_probe.h"
#include "platform/window/display_watch.h"
#include "platform/window/environment.h"
#include "platform/window/events.h"
#include "platform/window/layout.h"
#include "platform/window/messages.h"
#include "platform/window/pictures_folder.h"
#include "platform/window/presenter.h"
#include "platform/window/tone_player.h"
#include "platform/window/wall_clock.h"

namespace platform {

namespace {

using window::Clock;
using window::envSet;
using window::envValue;
using window::toDuration;

// Drawing runs ahead of its pace by up to this much before the host sleeps: fewer, longer
// sleeps, still far finer than a display frame.
constexpr Clock::duration kPaceSlack = std::chrono::milliseconds(2);

// What taking the window down may take before the process ends without it: a live server
// answers in milliseconds; one that stopped answering (a logout) is not waited for.
constexpr std::chrono::milliseconds kLastCallsLimit{500};

// What a display server is given for its first answer. A local server answers in a
// millisecond and a forwarded one across a slow link within a few round trips; five seconds
// leave room for a loaded machine while a user who gets no window is told soon.
constexpr std::chrono::milliseconds kDisplayAnswerLimit{5000};

std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return pc::escaped(text);
}

// A new file name in the pictures folder with the program and the local time:
// "promo-2024-05-01-183005.png", with "-2", "-3", ... when that name is taken.
std::string pictureName(const std::string& program, const char* extension) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  const std::string stem = window::picturesFolder() + "/" + program + "-" + stamp;
  std::string name = stem + extension;
  std::error_code error;
  for (int n = 2; std::filesystem::exists(name, error) && n < 1000; ++n) {
    name = stem + "-" + std::to_string(n) + extension;
  }
  return name;
}

// SDL's video, started and ended with the host; the window and everything drawn into it go
// before it.
struct SdlVideo {
  SdlVideo() = default;
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo() {
    if (!abandoned) SDL_Quit();
  }
  bool abandoned = false;  // the display is gone or never answered: nothing of it is taken down
};

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

// The window host, composed of its parts: the window with its presenter, the events, the
// tone and the clock. It ties them to the host calls: pumping events and presenting when a
// display refresh is due, sleeping in waits until an event, a tick or the next refresh.
class WindowHost final : public pc::Host {
 public:
  explicit WindowHost(const WindowOptions& options);
  ~WindowHost() override;
  bool open(const WindowOptions& options, const std::string& title, std::string& error);

  void update(const pc::Screen& screen) override;
  std::optional<pc::KeyEvent> nextKey() override;
  std::uint32_t ticks() override;
  void wait(pc::WaitFor what, const pc::Screen& screen) override;
  void startTone(double frequency, double seconds) override;
  int finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) override;

 private:
  void checkClosed() const {
    if (window::displayLost()) throw pc::Stop{pc::StopReason::DisplayLost};
    if (events_.closed()) throw pc::Stop{pc::StopReason::Closed};
    pc::throwOnStopSignal();
  }
  // With PCSCREENS_REPORT_START set, the first present of the program's picture reports when
  // it happened (real time), the resident memory and the threads, for bench/startup.sh.
  void reportStart();
  // Pumps events and shows the screen if it changed; the work of a display refresh.
  void refreshDisplay(Clock::time_point now);
  // Drawing that took `busySeconds` on the period PC takes its time at the chosen speed.
  void pace(double busySeconds);
  // The host's own keys (Alt+Enter, F12, Shift+F12).
  void hostKey(const window::KeyAction& action);
  void present(double at);
  void saveScreenshot();
  // Starts recording into `path`; false (after one line on standard error) when it cannot.
  bool startRecording(const std::string& path);
  // Ends a running recording at `at` (seconds on the host's clock), by default now.
  void stopRecording(std::optional<double> at = std::nullopt);

  std::optional<window::LastCalls> lastCalls_;  // while the window is taken down; out last
  SdlVideo video_;                              // first in, last out after it
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<window::Presenter> presenter_;
  window::TonePlayer tone_;
  window::Events events_;
  window::WallClock clock_;
  pc::StopSignals signals_;  // SIGINT, SIGTERM, SIGHUP end the run at the next host call

  const pc::Speed speed_;
  Clock::time_point paced_{};  // when the period PC would be done with the drawing so far

  std::string title_;
  std::unique_ptr<pc::GifRecorder> recorder_;  // while a recording runs
  bool recordFailed_ = false;                  // a recording could not be written
  double lastPresent_ = 0;                     // when the latest picture was shown

  int endStatus_ = pc::kExitUsage;  // the status finish() gave: never opened, until then
  bool fullscreen_ = false;
  bool reportStart_ = envSet("PCSCREENS_REPORT_START");
  Clock::duration period_{};                // display refresh period
  Clock::time_point nextRefresh_{};         // when update() next does a refresh
  std::optional<std::uint32_t> lastTicks_;  // the latest tick count handed to the program
};

WindowHost::WindowHost(const WindowOptions& options)
    : tone_(options.mute),
      events_({[this](const window::KeyAction& action) { hostKey(action); },
               [this] {
                 if (presenter_) presenter_->contentsLost();
               },
               [this] {
                 if (presenter_) presenter_->deviceReset();
               }}),
      speed_(options.speed) {}

WindowHost::~WindowHost() {
  // The probe's thread still waits inside the X library, holding its lock.
  if (video_.abandoned) return;
  window::rewatchDisplay();
  // An audio open given up still runs inside SDL: SDL is left as it is.
  if (tone_.abandoned()) video_.abandoned = true;
  if (!window::displayLost()) {
    // The members are taken down after this body, under the watch.
    lastCalls_.emplace(kLastCallsLimit, endStatus_);
    return;
  }
  // Taking the window down talks to the lost display and would wait for its answer forever.
  (void)presenter_.release();
  (void)window_.release();
  video_.abandoned = true;
}

bool WindowHost::open(const WindowOptions& options, const std::string& title, std::string& error) {
  window::setMessageName(title);
  // On a terminal the program can run in it instead.
  const char* noDisplay = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)
                              ? "; use --terminal to run in this terminal, or --headless to run "
                                "without a window"
                              : "; use --headless to run without a window";
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const bool driverNamed = requested && *requested;
  if (!driverNamed && !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY")) {
    error =
        std::string("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)") +
        noDisplay;
    return false;
  }
  // Try only the display system that is named, so that a missing one stays quiet.
  if (!driverNamed && !envSet("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (!driverNamed && !envSet("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
  // Signals belong to the runner, not to SDL.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  window::watchErrors();
  const char* display = envValue("DISPLAY");
  if (display && (!driverNamed || std::strstr(requested, "x11"))) {
    const window::ProbeAnswer answer = window::probeDisplay(display, kDisplayAnswerLimit);
    video_.abandoned = answer != window::ProbeAnswer::Answered;
    switch (answer) {
      case window::ProbeAnswer::Answered:
        break;
      case window::ProbeAnswer::Silent:
        error = "the display (DISPLAY=" + pc::escaped(display) + ") did not answer within " +
                std::to_string(kDisplayAnswerLimit.count() / 1000) + " s" + noDisplay;
        return false;
      case window::ProbeAnswer::Stopped:
        error = "stopped while waiting for the display";
        return false;
    }
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = "cannot reach " + window::namedDisplays() + " (" + oneLine(SDL_GetError()) + ")" +
            noDisplay;
    return false;
  }
  // Without a reachable display SDL may quietly settle for a driver that shows nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || ((!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
                  !(driverNamed && std::strstr(requested, driver)))) {
    error = "no display could be reached (" + window::namedDisplays() + ")" + noDisplay;
    return false;
  }

  fullscreen_ = options.fullscreen;
  title_ = title;
  int scale = options.scale;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    const int fits = window::fittingScale(usable.w, usable.h);
    if (scale > fits) {
      window::say("--scale " + std::to_string(scale) + " does not fit the " +
                  std::to_string(usable.w) + "x" + std::to_string(usable.h) +
                  " desktop; using --scale " + std::to_string(fits));
    }
    if (scale <= 0 || scale > fits) scale = fits;
  } else if (scale <= 0) {
    scale = 1;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 window::kBaseWidth * scale, window::kBaseHeight * scale, flags));
  if (!window_) {
    error = "cannot open a window (" + oneLine(SDL_GetError()) + ")" + noDisplay;
    return false;
  }
  SDL_SetWindowMinimumSize(window_.get(), window::kBaseWidth / 2, window::kBaseHeight / 2);
  window::watchDisplay(window_.get());
  presenter_ = window::Presenter::create(window_.get(), options.squarePixels);
  if (!presenter_) {
    error = "cannot draw into the window (" + oneLine(SDL_GetError()) + ")";
    return false;
  }
  SDL_DisplayMode mode;
  int rate = 0;
  const int index = SDL_GetWindowDisplayIndex(window_.get());
  if (SDL_GetCurrentDisplayMode(index < 0 ? 0 : index, &mode) == 0) rate = mode.refresh_rate;
  if (rate < 50 || rate > 75) rate = static_cast<int>(pc::kRefreshHz);
  period_ = toDuration(1.0 / rate);

  events_.start();
  clock_.start();
  nextRefresh_ = Clock::now();
  presenter_->presentBlank();
  if (!options.recordPath.empty() && !startRecording(options.recordPath)) {
    error = "cannot record";
    return false;
  }
  return true;
}

void WindowHost::hostKey(const window::KeyAction& action) {
  switch (action.kind) {
    case window::KeyAction::ToggleFullscreen:
      fullscreen_ = !fullscreen_;
      SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      presenter_->contentsLost();
      break;
    case window::KeyAction::Screenshot:
      saveScreenshot();
      break;
    case window::KeyAction::ToggleRecording:
      if (recorder_) {
        stopRecording();
      } else {
        startRecording(pictureName(title_, ".gif"));
      }
      break;
    default:
      break;
  }
}

void WindowHost::present(double at) {
  lastPresent_ = at;
  presenter_->present(at);
  if (recorder_) recorder_->show(presenter_->shown(), at);
}

void WindowHost::saveScreenshot() {
  pc::Picture picture;
  if (!presenter_->still(picture)) return;
  const std::string path = pictureName(title_, ".png");
  std::string error;
  try {
    const std::vector<std::uint8_t> png = pc::encodePng(picture);
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (pc::writeOutputFile(path, bytes, error)) {
      std::fprintf(stderr, "%s: screenshot saved as %s\n", title_.c_str(), path.c_str());
      return;
    }
  } catch (const std::runtime_error& e) {
    error = "cannot write " + path + ": " + e.what();
  }
  std::fprintf(stderr, "%s: %s\n", title_.c_str(), error.c_str());
}

bool WindowHost::startRecording(const std::string& path) {
  try {
    recorder_ = std::make_unique<pc::GifRecorder>(path);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), e.what());
    recordFailed_ = true;
    return false;
  }
  std::fprintf(stderr, "%s: recording to %s (Shift+F12 stops)\n", title_.c_str(), path.c_str());
  SDL_SetWindowTitle(window_.get(), (title_ + " (recording)").c_str());
  // From now on: what the window shows at this moment is the first frame.
  recorder_->show(presenter_->shown(), clock_.elapsed(Clock::now()));
  return true;
}

void WindowHost::stopRecording(std::optional<double> at) {
  if (!recorder_) return;
  const std::string error = recorder_->finish(at.value_or(clock_.elapsed(Clock::now())));
  if (error.empty()) {
    std::fprintf(stderr, "%s: recording saved as %s\n", title_.c_str(), recorder_->path().c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), error.c_str());
    recordFailed_ = true;
  }
  recorder_.reset();
  SDL_SetWindowTitle(window_.get(), title_.c_str());
}

void WindowHost::refreshDisplay(Clock::time_point now) {
  window::rewatchDisplay();
  events_.pump();
  checkClosed();
  tone_.idle();
  if (presenter_->due(clock_.elapsed(now))) {
    present(clock_.elapsed(now));
    if (reportStart_) reportStart();
    // With vsync the present returned at a vertical blank: aim a little before the next one.
    nextRefresh_ = presenter_->vsync() ? Clock::now() + period_ * 4 / 5 : now + period_;
  } else {
    nextRefresh_ = now + period_;
  }
}

void WindowHost::reportStart() {
  reportStart_ = false;
  timespec at{};
  clock_gettime(CLOCK_REALTIME, &at);
  long rssKb = 0, threads = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      std::sscanf(line, "VmRSS: %ld", &rssKb);
      std::sscanf(line, "Threads: %ld", &threads);
    }
    std::fclose(status);
  }
  std::fprintf(stderr, "%s: first present at %lld.%09ld s, %ld kB resident, %ld threads\n",
               title_.c_str(), static_cast<long long>(at.tv_sec), at.tv_nsec, rssKb, threads);
}

// ---- the host calls ----

void WindowHost::update(const pc::Screen& screen) {
  presenter_->take(screen);
  auto now = Clock::now();
  if (now >= nextRefresh_) refreshDisplay(now);
  pace(screen.busySeconds);
}

void WindowHost::pace(double busySeconds) {
  if (speed_.isInstant() || busySeconds <= 0) return;
  // The drawing's own clock runs ahead of real time by what the period PC would still be
  // busy with; time the program spent otherwise is no credit.
  auto now = Clock::now();
  paced_ = std::max(paced_, now) + toDuration(speed_.seconds(busySeconds));
  if (paced_ - now < kPaceSlack) return;
  // Show what has been drawn and let real time catch up, keys read and the close button heard.
  while (now < paced_) {
    if (now >= nextRefresh_) {
      refreshDisplay(now);
    } else {
      events_.pump();
      checkClosed();
    }
    now = Clock::now();
    const auto until =
        presenter_->due(clock_.elapsed(now)) ? std::min(paced_, nextRefresh_) : paced_;
    if (until > now) events_.waitFor(until - now);
    now = Clock::now();
  }
}

std::optional<pc::KeyEvent> WindowHost::nextKey() {
  auto now = Clock::now();
  if (now >= nextRefresh_) {
    refreshDisplay(now);
  } else if (!events_.hasKey()) {
    events_.pump();
    checkClosed();
  }
  return events_.nextKey();
}

std::uint32_t WindowHost::ticks() {
  auto now = Clock::now();
  if (now >= nextRefresh_) refreshDisplay(now);
  lastTicks_ = clock_.ticks(now);
  return *lastTicks_;
}

void WindowHost::wait(pc::WaitFor what, const pc::Screen& screen) {
  presenter_->take(screen);
  // A tick wait follows a clock read that found the count unchanged: it ends as soon as the
  // count differs from that reading, at once when it already does (a present may have taken
  // the clock past a tick since). A key wait ends at the next tick from now.
  const std::uint32_t startTick =
      what == pc::WaitFor::Tick && lastTicks_ ? *lastTicks_ : clock_.ticks(Clock::now());
  for (;;) {
    events_.pump();
    checkClosed();
    tone_.idle();
    auto now = Clock::now();
    // A key ends a wait for a key; every wait ends at the next clock tick, as a busy poll
    // would have gone on by then.
    if (what == pc::WaitFor::Key && events_.hasKey()) return;
    if (clock_.ticks(now) != startTick) return;
    const double at = clock_.elapsed(now);
    const bool due = presenter_->due(at);
    if (due && now >= nextRefresh_) {
      refreshDisplay(now);
      continue;
    }
    // Sleep until an event arrives or the next thing that is due: the refresh of a changed
    // picture, a blink or cursor phase, the next clock tick.
    auto until =
        now + std::min(toDuration(presenter_->untilPhaseChange(at)), clock_.toNextTick(now));
    if (due) until = std::min(until, nextRefresh_);
    events_.waitFor(until - now);
  }
}

void WindowHost::startTone(double frequency, double seconds) {
  checkClosed();
  tone_.start(frequency, seconds);
}

int WindowHost::finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) {
  if (window::displayLost() || (stop && stop->reason == pc::StopReason::DisplayLost)) {
    // Nothing can be shown any more; the tone is cut short. A recording keeps what was shown.
    window::reportDisplayLost();
    if (recorder_) {
      const std::string error = recorder_->finish(clock_.elapsed(Clock::now()));
      if (!error.empty()) std::fprintf(stderr, "%s: %s\n", title_.c_str(), error.c_str());
      recorder_.reset();
    }
    return endStatus_ = pc::kExitDisplayLost;
  }
  presenter_->take(screen);
  window::rewatchDisplay();
  if (events_.closed() || (stop && stop->reason == pc::StopReason::Closed)) {
    stopRecording();
    endStatus_ = recordFailed_ ? pc::kExitUsage : pc::kExitOk;
    {
      // Hidden at once while the tone ends: the first of the window's last calls.
      const window::LastCalls hiding(kLastCallsLimit, endStatus_);
      SDL_HideWindow(window_.get());
    }
    tone_.drain();
    return endStatus_;
  }
  // The recording ends when the program's last picture appears: the screen it ends on is
  // shown for no time and is no frame, as in the other hosts' recordings. An error report
  // stays in view, recorded.
  if (recorder_) {
    const double at = clock_.elapsed(Clock::now());
    if (presenter_->due(at)) present(at);
    if (outcome.report.empty()) stopRecording(lastPresent_);
  }
  tone_.drain();
  if (!outcome.report.empty()) {
    // The error report stays on the screen until a key is pressed or the window is closed.
    events_.clearKeys();
    for (;;) {
      events_.pump();
      if (events_.closed() || events_.hasKey() || pc::caughtStopSignal() != 0) break;
      auto now = Clock::now();
      const double at = clock_.elapsed(now);
      if (presenter_->due(at)) present(at);
      events_.waitFor(toDuration(presenter_->untilPhaseChange(clock_.elapsed(now))));
    }
  }
  stopRecording();
  const int status = pc::exitStatus(outcome, stop);
  return endStatus_ = recordFailed_ && status == pc::kExitOk ? pc::kExitUsage : status;
}

}  // namespace

std::unique_ptr<pc::Host> makeWindowHost(const WindowOptions& options, const std::string& title,
                                         std::string& error) {
  auto host = std::make_unique<WindowHost>(options);
  if (!host->open(options, title, error)) {
    host.reset();
    // A stop signal while the window opened ends the process by it, as it would the run.
    if (pc::caughtStopSignal() != 0) window::endProcess(pc::kExitUsage);
    return nullptr;
  }
  return host;
}

}  // namespace platform

extern "C" __attribute__((visibility("default"))) pc::Host* pcscreens_make_window_host(
    const platform::WindowOptions& options, const std::string& title, std::string& error) {
  return platform::makeWindowHost(options, title, error).release();
}
