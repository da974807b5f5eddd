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

#include "kit/escaped.h"
#include "kit/gif_recorder.h"
#include "kit/live_host.h"
#include "kit/output_file.h"
#include "kit/png.h"
#include "kit/stop_signals.h"
#include "pc/clock.h"
#include "platform/window/display_probe.h"
#include "platform/window/display_watch.h"
#include "platform/window/environment.h"
#include "platform/window/events.h"
#include "platform/window/layout.h"
#include "platform/window/messages.h"
#include "platform/window/pictures_folder.h"
#include "platform/window/presenter.h"
#include "platform/window/tone_player.h"
#include "platform/window/wayland_window.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using window::envSet;
using window::envValue;

// What taking the window down may take before the process ends without it: a live server
// answers in milliseconds; one that stopped answering (a logout) is not waited for.
constexpr std::chrono::milliseconds kTeardownLimit{500};

// What a display server is given for its first answer. A local server answers in a
// millisecond and a forwarded one across a slow link within a few round trips; five seconds
// leave room for a loaded machine while a user who gets no window is told soon.
constexpr std::chrono::milliseconds kDisplayAnswerLimit{5000};

std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return pc::escaped(text);
}

// How long the title says what F12 did.
constexpr double kTitleNoteSeconds = 3;

// What a screenshot or recording says when there is no folder to put it in.
constexpr const char* kNoPicturesFolder =
    "there is no pictures folder (HOME is not set, or ~/Pictures cannot be made)";

// A new file name in the pictures folder with the program and the local time:
// "promo-2024-05-01-183005.png", with "-2", "-3", ... when that name is taken; none without a
// pictures folder.
std::optional<std::string> pictureName(const std::string& program, const char* extension) {
  const std::optional<std::string> folder = window::picturesFolder();
  if (!folder) return std::nullopt;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  const std::string stem = *folder + "/" + program + "-" + stamp;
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

// The window under the live host core: SDL's window, or on a Wayland desktop the host's own
// Wayland window, with its presenter, the events, the tone and a real clock.
class WindowBackend final : public pc::Backend {
 public:
  explicit WindowBackend(const WindowOptions& options);
  ~WindowBackend() override;
  // Opens the window titled `title`; false, with `error` (one line), when it cannot.
  bool open(const WindowOptions& options, const std::string& title, std::string& error);
  // The display probe's thread was left waiting inside the X library (see display_probe.h).
  bool probeAbandoned() const { return probeAbandoned_; }

  double now() override { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  void waitInput(double deadline, pc::Purpose purpose) override;
  bool paint(const pc::Screen& screen, const pc::Changes& changed, pc::Phases phases,
             double at) override;
  double refreshAfter(double at) override;
  void tone(double frequency, double seconds) override;
  bool restore(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop,
               int status) override;

 private:
  // The steps of open(): the display (probed first, as the X library's wait for it has no
  // limit), the scale that fits it, the window with its presenter, the display's refresh.
  bool openDisplay(std::string& error);
  int fittingScale(int requested, const std::string& from);
  bool openWindow(const WindowOptions& options, int scale, std::string& error);
  // The host's own Wayland window instead of SDL's; false, with `error`, when it cannot be had.
  bool openWayland(const WindowOptions& options, std::string& error);
  // The desktop's area for windows, when the display says it.
  std::optional<window::Rect> usableArea();
  double refreshPeriod();

  void checkClosed() const {
    if (window::displayLost()) throw pc::Stop{pc::StopReason::DisplayLost};
    if (events_.closed()) throw pc::Stop{pc::StopReason::Closed};
  }
  // With PCSCREENS_REPORT_START set, the first present of the program's picture says when it
  // happened (real time): for bench/startup.sh, which takes the process's memory itself, and
  // for tests that wait for the first picture.
  void reportStart();
  // The window's own keys: full screen, screenshot, recording, scale.
  void hostKey(window::HostAction action);
  // A window one scale step larger or smaller, or at the scale it opened with.
  void rescale(window::HostAction action);
  // What the window shows is gone (exposed, resized, full screen switched).
  void contentsLost();
  void saveScreenshot();
  void startRecording(const std::string& path);
  // Says that the run records into `path`, in a line and in the window's title.
  void showRecording(const std::string& path);
  // Completes a running recording; false (after one line) when it could not be written.
  bool stopRecording();
  // The title: the program's name, "(recording)" while a recording runs, and for a few
  // seconds after F12 what became of the screenshot.
  void showTitle();
  void noteInTitle(std::string note);

  std::optional<window::TeardownWatchdog> teardown_;  // while the window is taken down; out last
  SdlVideo video_;                                    // first in, last out after it
  bool probeAbandoned_ = false;
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<window::WaylandWindow> wayland_;  // instead of window_ on Wayland
  std::unique_ptr<window::Presenter> presenter_;
  window::TonePlayer tone_;
  window::Events events_;
  Clock::time_point start_ = Clock::now();

  std::string title_;
  std::string titleNote_;  // shown in the title until titleNoteUntil_
  double titleNoteUntil_ = pc::kNever;
  const char* noDisplay_ = "";      // what an error without a display suggests instead
  std::string recordPath_;          // of the running recording
  int endStatus_ = pc::kExitUsage;  // the status the run ended with: never opened, until then
  bool fullscreen_ = false;
  int startScale_ = 1;  // the scale the window opened with
  int scale_ = 1;       // the scale it has now, outside full screen
  bool reportStart_ = envSet("PCSCREENS_REPORT_START");
  double period_ = 1.0 / pc::kRefreshHz;  // display refresh period
  double presentedAt_ = 0;                // when the latest present returned
};

WindowBackend::WindowBackend(const WindowOptions& options)
    : tone_(options.mute),
      events_({[this](pc::KeyEvent key) {
                 if (attached()) host().keys().push(key);
               },
               [this](window::HostAction action) { hostKey(action); }, [this] { contentsLost(); },
               [this] {
                 if (presenter_) presenter_->deviceReset();
                 if (attached()) host().repaint();
               }}) {}

WindowBackend::~WindowBackend() {
  // The probe's thread still waits inside the X library, holding its lock.
  if (video_.abandoned) return;
  window::rewatchDisplay();
  // An audio open given up still runs inside SDL: SDL is left as it is.
  if (tone_.abandoned()) video_.abandoned = true;
  if (!window::displayLost()) {
    // The members are taken down after this body, under the watch.
    teardown_.emplace(kTeardownLimit, endStatus_);
    return;
  }
  // The own Wayland window is taken down on its side alone.
  if (wayland_) return;
  // Taking the window down talks to the lost display and would wait for its answer forever.
  (void)presenter_.release();
  (void)window_.release();
  video_.abandoned = true;
}

// ---- opening ----

bool WindowBackend::open(const WindowOptions& options, const std::string& title,
                         std::string& error) {
  title_ = title;
  // On a terminal the program can run in it instead.
  noDisplay_ = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)
                   ? "; use --terminal to run in this terminal, or --headless to run without a "
                     "window"
                   : "; use --headless to run without a window";
  // Signals belong to the runner, not to SDL (whose audio starts its events as well).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // On a Wayland desktop the window is the host's own there (SDL's would be an OpenGL one),
  // unless SDL_VIDEODRIVER names another system first. Where it cannot be had and was not
  // asked for by name, the X display (XWayland) is the way left; SDL's Wayland window would
  // wait on the same compositor.
  const char* requested = envValue("SDL_VIDEODRIVER");
  const bool waylandNamed = requested && std::strncmp(requested, "wayland", 7) == 0;
  const bool own = requested ? waylandNamed : envSet("WAYLAND_DISPLAY");
  std::string ownError;
  if (own && openWayland(options, ownError)) {
    period_ = refreshPeriod();
  } else {
    if (own && (requested || !envSet("DISPLAY") || pc::caughtStopSignal() != 0)) {
      error = ownError + noDisplay_;
      return false;
    }
    if (!requested && envSet("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (!openDisplay(error) ||
        !openWindow(options, fittingScale(options.scale, options.scaleFrom), error)) {
      return false;
    }
    period_ = refreshPeriod();
    events_.start(window_.get());
  }
  presenter_->presentBlank();
  // The core records from the start: the window says so.
  if (!options.recordPath.empty()) showRecording(options.recordPath);
  start_ = Clock::now();
  startOfDay_ = pc::localSecondsOfDay();
  return true;
}

bool WindowBackend::openDisplay(std::string& error) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const bool driverNamed = requested && *requested;
  if (!driverNamed && !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY")) {
    error =
        std::string("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)") +
        noDisplay_;
    return false;
  }
  // Try only the display system that is named, so that a missing one stays quiet.
  if (!driverNamed && !envSet("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (!driverNamed && !envSet("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
  window::watchErrors();
  const char* display = envValue("DISPLAY");
  if (display && (!driverNamed || std::strstr(requested, "x11"))) {
    const window::ProbeAnswer answer = window::probeDisplay(display, kDisplayAnswerLimit);
    video_.abandoned = answer != window::ProbeAnswer::Answered;
    probeAbandoned_ = answer == window::ProbeAnswer::Silent;
    switch (answer) {
      case window::ProbeAnswer::Answered:
        break;
      case window::ProbeAnswer::Silent:
        error = "the display (DISPLAY=" + pc::escaped(display) + ") did not answer within " +
                std::to_string(kDisplayAnswerLimit.count() / 1000) + " s" + noDisplay_;
        return false;
      case window::ProbeAnswer::Stopped:
        error = "stopped while waiting for the display";
        return false;
    }
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = "cannot reach " + window::namedDisplays() + " (" + oneLine(SDL_GetError()) + ")" +
            noDisplay_;
    return false;
  }
  // Without a reachable display SDL may quietly settle for a driver that shows nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || ((!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
                  !(driverNamed && std::strstr(requested, driver)))) {
    error = "no display could be reached (" + window::namedDisplays() + ")" + noDisplay_;
    return false;
  }
  return true;
}

std::optional<window::Rect> WindowBackend::usableArea() {
  if (wayland_) return wayland_->screenArea();
  SDL_Rect usable;
  const int display = window_ ? SDL_GetWindowDisplayIndex(window_.get()) : 0;
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) return std::nullopt;
  return window::Rect{usable.x, usable.y, usable.w, usable.h};
}

int WindowBackend::fittingScale(int requested, const std::string& from) {
  const std::optional<window::Rect> usable = usableArea();
  if (!usable) return requested <= 0 ? 1 : requested;
  const int fits = window::fittingScale(usable->w, usable->h);
  if (requested > fits) {
    host().say(window::scaleDoesNotFit(requested, fits, usable->w, usable->h, from));
  }
  return requested <= 0 || requested > fits ? fits : requested;
}

bool WindowBackend::openWayland(const WindowOptions& options, std::string& error) {
  wayland_ = window::WaylandWindow::connect(
      events_, [this] { contentsLost(); }, error);
  if (!wayland_) return false;
  fullscreen_ = options.fullscreen;
  startScale_ = scale_ = fittingScale(options.scale, options.scaleFrom);
  presenter_ =
      wayland_->show(title_, title_, window::kBaseWidth * scale_, window::kBaseHeight * scale_,
                     fullscreen_, options.squarePixels, error);
  if (!presenter_) {
    wayland_.reset();
    return false;
  }
  window::watchDisplay(wayland_->display());
  return true;
}

bool WindowBackend::openWindow(const WindowOptions& options, int scale, std::string& error) {
  fullscreen_ = options.fullscreen;
  startScale_ = scale_ = scale;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 window::kBaseWidth * scale, window::kBaseHeight * scale, flags));
  if (!window_) {
    error = "cannot open a window (" + oneLine(SDL_GetError()) + ")" + noDisplay_;
    return false;
  }
  SDL_SetWindowMinimumSize(window_.get(), window::kBaseWidth / 2, window::kBaseHeight / 2);
  window::watchDisplay(window_.get());
  presenter_ = window::Presenter::create(window_.get(), options.squarePixels);
  if (!presenter_) {
    error = "cannot draw into the window (" + oneLine(SDL_GetError()) + ")";
    return false;
  }
  return true;
}

double WindowBackend::refreshPeriod() {
  SDL_DisplayMode mode;
  int rate = 0;
  if (wayland_) {
    rate = wayland_->refreshRate();
  } else if (const int index = SDL_GetWindowDisplayIndex(window_.get());
             SDL_GetCurrentDisplayMode(index < 0 ? 0 : index, &mode) == 0) {
    rate = mode.refresh_rate;
  }
  // An unknown or unusual rate: the PC's own.
  if (rate < 50 || rate > 75) return 1.0 / pc::kRefreshHz;
  return 1.0 / rate;
}

// ---- input, display and tone ----

void WindowBackend::waitInput(double deadline, pc::Purpose) {
  window::rewatchDisplay();
  // The audio device closes once the tone has been heard, and a note leaves the title: a wait
  // ends for them too.
  deadline = std::min({deadline, now() + tone_.secondsToIdle(), titleNoteUntil_});
  if (!(wayland_ ? wayland_->pump() : events_.pump())) {
    const double left = deadline - now();
    const double seconds = deadline == pc::kNever ? -1 : left;
    if (left > 0) wayland_ ? wayland_->wait(seconds) : events_.wait(seconds);
  }
  checkClosed();
  tone_.idle();
  if (!titleNote_.empty() && now() >= titleNoteUntil_) noteInTitle("");
}

bool WindowBackend::paint(const pc::Screen& screen, const pc::Changes& changed, pc::Phases phases,
                          double at) {
  if (window::displayLost()) throw pc::Stop{pc::StopReason::DisplayLost};
  // The run is ending by a signal: a display that stopped answering (a logout) must not hold
  // it in a present.
  if (pc::caughtStopSignal() != 0) return false;
  presenter_->present(screen, changed, phases);
  presentedAt_ = now();
  host().record(presenter_->shown(), at);
  if (reportStart_) reportStart();
  return true;
}

double WindowBackend::refreshAfter(double at) {
  // With vsync the present returned at a vertical blank: aim a little before the next one.
  if (presenter_->vsync()) return std::max(at, presentedAt_) + period_ * 4 / 5;
  return at + period_;
}

void WindowBackend::tone(double frequency, double seconds) {
  checkClosed();
  tone_.start(frequency, seconds);
}

bool WindowBackend::restore(const pc::Screen&, const pc::Outcome&, const pc::Stop* stop,
                            int status) {
  const auto stoppedBy = [stop](pc::StopReason reason) {
    return stop != nullptr && stop->reason == reason;
  };
  const bool lost = window::displayLost() || stoppedBy(pc::StopReason::DisplayLost);
  if (lost) window::reportDisplayLost();
  // The recording is complete before the window is taken down: a display that stopped
  // answering ends the process on the way. A lost display cuts the tone short.
  endStatus_ = stopRecording() ? status : pc::kExitUsage;
  if (lost) return true;
  if (events_.closed() || stoppedBy(pc::StopReason::Closed)) {
    // Hidden at once while the tone ends: the first of the window's last calls.
    const window::TeardownWatchdog hiding(kTeardownLimit, endStatus_);
    if (wayland_) {
      wayland_->hide();
    } else {
      SDL_HideWindow(window_.get());
    }
  }
  tone_.drain();
  return true;
}

// ---- the host's own keys ----

void WindowBackend::hostKey(window::HostAction action) {
  using window::HostAction;
  switch (action) {
    case HostAction::ToggleFullscreen:
      fullscreen_ = !fullscreen_;
      if (wayland_) {
        wayland_->setFullscreen(fullscreen_);  // drawn anew when the compositor says its size
        break;
      }
      SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      contentsLost();
      break;
    case HostAction::Screenshot:
      saveScreenshot();
      break;
    case HostAction::ToggleRecording:
      if (host().recording()) {
        stopRecording();
      } else {
        if (const std::optional<std::string> path = pictureName(title_, ".gif")) {
          startRecording(*path);
        } else {
          host().say(std::string("cannot start a recording: ") + kNoPicturesFolder);
        }
      }
      break;
    case HostAction::ScaleUp:
    case HostAction::ScaleDown:
    case HostAction::ScaleReset:
      rescale(action);
      break;
    default:  // Quit and held keys end with the events
      break;
  }
}

void WindowBackend::rescale(window::HostAction action) {
  // Full screen has no scale of its own: the picture fills the screen.
  SDL_Window* window = window_.get();
  const Uint32 flags = window ? SDL_GetWindowFlags(window) : 0;
  if (fullscreen_ || (flags & SDL_WINDOW_FULLSCREEN)) return;
  const std::optional<window::Rect> usable = usableArea();
  const int largest = usable ? window::fittingScale(usable->w, usable->h) : scale_;
  scale_ = window::scaleAfter(action, scale_, startScale_, largest);
  const int width = window::kBaseWidth * scale_, height = window::kBaseHeight * scale_;
  if (wayland_) {
    // A Wayland window does not place itself: the compositor keeps it on its screen.
    wayland_->resize(width, height);
    return;
  }
  // A maximised window keeps its size until it is restored.
  if (flags & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(window);
  if (usable) {
    // About its middle and on its screen: grown from its corner, it could reach past the
    // screen's edge.
    window::Rect now, frame;
    SDL_GetWindowPosition(window, &now.x, &now.y);
    SDL_GetWindowSize(window, &now.w, &now.h);
    if (SDL_GetWindowBordersSize(window, &frame.y, &frame.x, &frame.h, &frame.w) != 0) frame = {};
    const window::Rect placed = window::resizedWindow(now, width, height, frame, *usable);
    SDL_SetWindowPosition(window, placed.x, placed.y);
  }
  SDL_SetWindowSize(window, width, height);
  contentsLost();
}

void WindowBackend::contentsLost() {
  if (presenter_) presenter_->contentsLost();
  if (attached()) host().repaint();
}

void WindowBackend::saveScreenshot() {
  // The screen as the headless host's PNG shows it: blinking characters in their visible
  // phase, no cursor.
  const pc::Screen* screen = host().screen();
  if (screen == nullptr) return;
  pc::Picture picture;
  pc::renderPicture(*screen, true, false, picture);
  const std::optional<std::string> path = pictureName(title_, ".png");
  std::string error = std::string("cannot save the screenshot: ") + kNoPicturesFolder;
  if (path) {
    try {
      const std::vector<std::uint8_t> png = pc::encodePng(picture);
      const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
      if (pc::writeOutputFile(*path, bytes, error)) {
        host().say("screenshot saved as " + pc::escaped(*path));
        noteInTitle("screenshot saved");
        return;
      }
    } catch (const std::runtime_error& e) {
      error = "cannot write " + pc::escaped(*path) + ": " + e.what();
    }
  }
  host().say(error);
  noteInTitle("screenshot not saved");
}

void WindowBackend::noteInTitle(std::string note) {
  titleNote_ = std::move(note);
  titleNoteUntil_ = titleNote_.empty() ? pc::kNever : now() + kTitleNoteSeconds;
  showTitle();
}

void WindowBackend::showTitle() {
  std::string title = title_;
  if (host().recording()) title += " (recording)";
  if (!titleNote_.empty()) title += " (" + titleNote_ + ")";
  if (wayland_) {
    wayland_->setTitle(title);
  } else {
    SDL_SetWindowTitle(window_.get(), title.c_str());
  }
}

void WindowBackend::startRecording(const std::string& path) {
  // From now on: what the window shows at the next present is the first frame.
  if (host().startRecording(path)) showRecording(path);
}

void WindowBackend::showRecording(const std::string& path) {
  recordPath_ = path;
  host().say("recording to " + pc::escaped(path) + " (Shift+F12 stops)");
  showTitle();
}

bool WindowBackend::stopRecording() {
  if (!host().recording()) return true;
  const bool written = host().stopRecording();
  if (written) host().say("recording saved as " + pc::escaped(recordPath_));
  if (!window::displayLost()) showTitle();
  return written;
}

void WindowBackend::reportStart() {
  reportStart_ = false;
  timespec at{};
  clock_gettime(CLOCK_REALTIME, &at);
  char line[64];
  std::snprintf(line, sizeof line, "first present at %lld.%09ld s",
                static_cast<long long>(at.tv_sec), at.tv_nsec);
  host().say(line);
}

}  // namespace

std::unique_ptr<pc::Host> makeWindowHost(const WindowOptions& options, const std::string& title,
                                         std::string& error) {
  auto backend = std::make_unique<WindowBackend>(options);
  WindowBackend& opened = *backend;
  pc::LiveSettings settings;
  settings.programName = title;
  settings.speed = options.speed;
  settings.holdsReport = true;  // until a key or the close button
  // Paced drawing sleeps once it is a display frame ahead: drawing that a frame shows whole
  // (the "$" frame of a clock tick) is not cut into sleeps the picture could not show.
  settings.paceSlack = 1 / pc::kRefreshHz;
  settings.recordPath = options.recordPath;
  settings.makeRecorder = pc::makeGifRecorder;
  std::unique_ptr<pc::LiveHost> host =
      pc::startLiveHost(std::move(backend), std::move(settings), error);
  if (!host) return nullptr;
  if (!opened.open(options, title, error)) {
    const bool probeAbandoned = opened.probeAbandoned();
    host.reset();
    // A stop signal while the window opened ends the process by it, as it would the run.
    if (pc::caughtStopSignal() != 0) window::endProcess(pc::kExitUsage);
    // The probe's thread may still be inside the X library, whose exit handlers would free
    // what it uses: the process ends here, its line said, without running them.
    if (probeAbandoned) {
      std::fprintf(stderr, "%s: %s\n", title.c_str(), error.c_str());
      window::endProcess(pc::kExitUsage);
    }
    return nullptr;
  }
  return host;
}

}  // namespace platform

extern "C" __attribute__((visibility("default"))) pc::Host* pcscreens_make_window_host(
    const platform::WindowOptions& options, const std::string& title, std::string& error) {
  return platform::makeWindowHost(options, title, error).release();
}
