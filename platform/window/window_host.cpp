#include "platform/window/window_host.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "pc/clock.h"
#include "pc/render.h"
#include "pc/stop_signals.h"
#include "platform/window/keyboard.h"
#include "platform/window/layout.h"
#include "platform/window/scaler.h"
#include "platform/window/tone.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using window::Layout;

constexpr std::size_t kKeyQueueLimit = 64;  // far more than the program's own type-ahead
constexpr int kSampleRate = 48000;
constexpr int kAudioBuffer = 1024;  // samples per device buffer: about 21 ms

std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

bool envSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

Clock::duration toDuration(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Seconds since local midnight, now.
class WindowHost final : public pc::Host {
 public:
  ~WindowHost() override;
  bool open(const WindowOptions& options, const std::string& title, std::string& error);

  void update(const pc::Screen& screen) override;
  std::optional<pc::KeyEvent> nextKey() override;
  std::uint32_t ticks() override;
  void wait(pc::WaitFor what, const pc::Screen& screen) override;
  void startTone(double frequency, double seconds) override;
  int finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) override;

 private:
  double elapsed(Clock::time_point t) const {
    return std::chrono::duration<double>(t - start_).count();
  }
  void pumpEvents();
  // Sleeps until an event arrives or `until` comes (kept within 1 ms to 1 s of `now`) and
  // handles the event.
  void waitForEvent(Clock::time_point now, Clock::time_point until);
  void handleEvent(const SDL_Event& event);
  void pushKey(pc::KeyEvent key);
  void checkClosed() const {
    if (closed_) throw pc::Stop{"closed"};
    pc::throwOnStopSignal();
  }
  // Pumps events and shows the screen if it changed; the work of a display refresh.
  void refresh(Clock::time_point now);
  bool screenHasBlink(const pc::Screen& screen);
  bool needsPresent(const pc::Screen& screen, double at);
  // When the picture next changes by itself (blink or cursor phase), or far in the future.
  Clock::time_point nextPhaseChange(const pc::Screen& screen, Clock::time_point now);
  void present(const pc::Screen& screen, Clock::time_point now);
  // Two ways to the screen: a graphics card renderer, which scales on the card, or the
  // window's own pixels, scaled here and sent row span by row span (without an accelerator).
  bool chooseRenderer();
  void drawPicture();
  void drawWithRenderer();
  void drawOnSurface();
  bool ensureTexture(SDL_Texture*& texture, int access, int w, int h, int& haveW, int& haveH);
  void dropTextures();
  void toggleFullscreen();
  void waitForTone();
  static void audioCallback(void* self, Uint8* stream, int length);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // null: the window's surface is drawn directly
  bool targets_ = false;              // the renderer can draw into textures (the two-stage scaling)
  bool vsync_ = false;
  SDL_Texture* picture_ = nullptr;  // the picture at its own size, streamed every present
  int pictureW_ = 0, pictureH_ = 0;
  SDL_Texture* zoomed_ = nullptr;  // the sharp whole-factor enlargement
  int zoomedW_ = 0, zoomedH_ = 0;
  bool squarePixels_ = false;
  bool fullscreen_ = false;
  pc::Picture rendered_;

  // The surface path: what the window's pixels show, to send only the rows that change.
  window::Scaler scaler_;
  SDL_Surface* surface_ = nullptr;
  int surfaceW_ = 0, surfaceH_ = 0;
  std::vector<std::uint8_t> shownIndices_;
  std::array<std::uint32_t, 16> shownColours_{};
  std::uint32_t shownBorder_ = 0;
  std::vector<char> changedRows_;
  std::vector<std::pair<int, int>> spans_;
  std::vector<SDL_Rect> rects_;

  SDL_AudioDeviceID audio_ = 0;
  int sampleRate_ = kSampleRate;
  int audioBuffer_ = kAudioBuffer;
  window::SquareTone tone_;

  Clock::time_point start_;
  double startOfDay_ = 0;
  Clock::duration period_{};                // display refresh period
  Clock::time_point nextRefresh_{};         // when update() next does a refresh
  const pc::Screen* screen_ = nullptr;      // the services' screen, between update/wait and finish
  std::optional<std::uint32_t> lastTicks_;  // the latest tick count handed to the program

  // What the window shows now.
  bool shownValid_ = false;
  std::uint64_t shownVersion_ = 0;
  bool shownBlink_ = true, shownCursor_ = true, shownCursorShown_ = false;
  std::uint64_t blinkCheckedVersion_ = ~std::uint64_t{0};
  bool hasBlink_ = false;

  std::deque<pc::KeyEvent> keys_;
  std::uint8_t textScan_ = 0;  // scan code for the text input of the latest key-down
  bool dropText_ = false;      // the latest key-down was handled itself; its text is not wanted
  bool closed_ = false;
  pc::StopSignals signals_;  // SIGINT, SIGTERM, SIGHUP end the run at the next host call
};

WindowHost::~WindowHost() {
  if (audio_) SDL_CloseAudioDevice(audio_);
  dropTextures();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool WindowHost::open(const WindowOptions& options, const std::string& title, std::string& error) {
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
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = "no display could be opened (" + oneLine(SDL_GetError()) + ")" + noDisplay;
    return false;
  }
  // Without a reachable display SDL may quietly settle for a driver that shows nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || ((!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
                  !(driverNamed && std::strstr(requested, driver)))) {
    error = std::string("no display could be reached (DISPLAY=") +
            (envSet("DISPLAY") ? std::getenv("DISPLAY") : "") + ")" + noDisplay;
    return false;
  }

  squarePixels_ = options.squarePixels;
  fullscreen_ = options.fullscreen;
  int scale = options.scale;
  if (scale <= 0) {
    SDL_Rect usable;
    scale =
        SDL_GetDisplayUsableBounds(0, &usable) == 0 ? window::fittingScale(usable.w, usable.h) : 1;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             window::kBaseWidth * scale, window::kBaseHeight * scale, flags);
  if (!window_) {
    error = "cannot open a window (" + oneLine(SDL_GetError()) + ")" + noDisplay;
    return false;
  }
  SDL_SetWindowMinimumSize(window_, window::kBaseWidth / 2, window::kBaseHeight / 2);
  if (!chooseRenderer()) {
    error = "cannot draw into the window (" + oneLine(SDL_GetError()) + ")";
    return false;
  }
  SDL_DisplayMode mode;
  int refresh = 0;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0) refresh = mode.refresh_rate;
  if (refresh < 50 || refresh > 75) refresh = static_cast<int>(pc::kRefreshHz);
  period_ = toDuration(1.0 / refresh);

  // A missing or failing audio device only silences the beep.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioBuffer;
    want.callback = &WindowHost::audioCallback;
    want.userdata = this;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (audio_) {
      sampleRate_ = have.freq;
      audioBuffer_ = have.samples;
      SDL_PauseAudioDevice(audio_, 0);
    }
  }

  SDL_StartTextInput();
  // The programs take no mouse input; its events would only wake the waits.
  for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL})
    SDL_EventState(type, SDL_IGNORE);
  start_ = Clock::now();
  startOfDay_ = pc::localSecondsOfDay();
  nextRefresh_ = start_;
  // Show the window at once, in black, before the program's first picture.
  drawPicture();
  return true;
}

bool WindowHost::chooseRenderer() {
  // A window's own pixels are the window's pixels, never a texture of a renderer standing in
  // for them (which would load OpenGL even where no renderer of it is wanted).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  SDL_RendererInfo info;
  if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
    targets_ = info.flags & SDL_RENDERER_TARGETTEXTURE;
    vsync_ = info.flags & SDL_RENDERER_PRESENTVSYNC;
    // OpenGL drawn by the processor (as on a virtual X server) costs more than scaling here.
    if (!envSet("SDL_RENDER_DRIVER") && std::strncmp(info.name, "opengl", 6) == 0) {
      using GetString = const unsigned char* (*)(unsigned);
      auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      const char* name = getString ? reinterpret_cast<const char*>(getString(0x1F01)) : nullptr;
      if (name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                   std::strstr(name, "Software") || std::strstr(name, "swrast"))) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
      }
    }
  }
  if (renderer_) return true;
  vsync_ = false;
  return SDL_GetWindowSurface(window_) != nullptr;
}

void WindowHost::audioCallback(void* self, Uint8* stream, int length) {
  static_cast<WindowHost*>(self)->tone_.fill(reinterpret_cast<std::int16_t*>(stream),
                                             length / static_cast<int>(sizeof(std::int16_t)));
}

// ---- events ----

void WindowHost::pumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handleEvent(event);
}

void WindowHost::waitForEvent(Clock::time_point now, Clock::time_point until) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(ms, 1, 1000))))
    handleEvent(event);
}

void WindowHost::pushKey(pc::KeyEvent key) {
  if (keys_.size() < kKeyQueueLimit) keys_.push_back(key);
}

void WindowHost::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          shownValid_ = false;  // the window's contents must be drawn again
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      window::KeyAction action = window::classifyKeyDown(event.key.keysym, event.key.repeat);
      dropText_ = action.kind != window::KeyAction::Text;
      if (action.kind == window::KeyAction::Text) textScan_ = action.event.scan;
      if (action.kind == window::KeyAction::Event) pushKey(action.event);
      if (action.kind == window::KeyAction::ToggleFullscreen) toggleFullscreen();
      break;
    }
    case SDL_TEXTINPUT:
      if (dropText_) break;
      for (char c : window::utf8ToCp437(event.text.text))
        pushKey({static_cast<std::uint8_t>(c), textScan_});
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The textures are gone with the device; they are made again at the next present.
      picture_ = zoomed_ = nullptr;
      pictureW_ = pictureH_ = zoomedW_ = zoomedH_ = 0;
      shownValid_ = false;
      break;
    case SDL_RENDER_TARGETS_RESET:
      shownValid_ = false;
      break;
    default:
      break;
  }
}

void WindowHost::toggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  shownValid_ = false;
}

// ---- showing the screen ----

bool WindowHost::screenHasBlink(const pc::Screen& screen) {
  if (screen.version != blinkCheckedVersion_) {
    blinkCheckedVersion_ = screen.version;
    hasBlink_ = screen.mode == 0 && std::any_of(screen.attrs.begin(), screen.attrs.end(),
                                                [](std::uint8_t a) { return a & 0x80; });
  }
  return hasBlink_;
}

bool WindowHost::needsPresent(const pc::Screen& screen, double at) {
  if (!shownValid_ || screen.version != shownVersion_) return true;
  if (screen.cursorShown != shownCursorShown_) return true;
  if (screen.cursorShown && pc::cursorVisible(at) != shownCursor_) return true;
  return screenHasBlink(screen) && pc::blinkVisible(at) != shownBlink_;
}

Clock::time_point WindowHost::nextPhaseChange(const pc::Screen& screen, Clock::time_point now) {
  double at = elapsed(now), left = 3600;
  if (screen.cursorShown) left = pc::secondsToPhaseChange(at, pc::kCursorFrames);
  if (screenHasBlink(screen)) left = std::min(left, pc::secondsToPhaseChange(at, pc::kBlinkFrames));
  return now + toDuration(left);
}

void WindowHost::refresh(Clock::time_point now) {
  pumpEvents();
  checkClosed();
  if (screen_ && needsPresent(*screen_, elapsed(now))) {
    present(*screen_, now);
    // With vsync the present returned at a vertical blank: aim a little before the next one.
    nextRefresh_ = vsync_ ? Clock::now() + period_ * 4 / 5 : now + period_;
  } else {
    nextRefresh_ = now + period_;
  }
}

bool WindowHost::ensureTexture(SDL_Texture*& texture, int access, int w, int h, int& haveW,
                               int& haveH) {
  if (texture && haveW == w && haveH == h) return true;
  if (texture) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access, w, h);
  haveW = texture ? w : 0;
  haveH = texture ? h : 0;
  return texture != nullptr;
}

void WindowHost::dropTextures() {
  if (picture_) SDL_DestroyTexture(picture_);
  if (zoomed_) SDL_DestroyTexture(zoomed_);
  picture_ = zoomed_ = nullptr;
  pictureW_ = pictureH_ = zoomedW_ = zoomedH_ = 0;
}

void WindowHost::present(const pc::Screen& screen, Clock::time_point now) {
  double at = elapsed(now);
  bool blink = pc::blinkVisible(at), cursor = pc::cursorVisible(at);
  pc::renderPicture(screen, blink, cursor, rendered_);
  drawPicture();
  shownValid_ = true;
  shownVersion_ = screen.version;
  shownBlink_ = blink;
  shownCursor_ = cursor;
  shownCursorShown_ = screen.cursorShown;
}

void WindowHost::drawPicture() {
  if (renderer_)
    drawWithRenderer();
  else
    drawOnSurface();
}

void WindowHost::drawOnSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->format->BytesPerPixel != 4) return;
  const pc::Picture& p = rendered_;
  const bool havePicture = p.width > 0 && p.height > 0 &&
                           p.indices.size() >= static_cast<std::size_t>(p.width) * p.height;
  Layout layout = window::layoutPicture(surface->w, surface->h, p.width, p.height, squarePixels_);
  std::array<std::uint32_t, 16> colours;
  for (int i = 0; i < 16; ++i)
    colours[i] = SDL_MapRGB(surface->format, p.colours[i][0], p.colours[i][1], p.colours[i][2]);
  const std::uint32_t border = SDL_MapRGB(surface->format, p.border[0], p.border[1], p.border[2]);

  const bool relaid = scaler_.configure(layout, p.width, p.height);
  const bool full = relaid || !shownValid_ || surface != surface_ || surface->w != surfaceW_ ||
                    surface->h != surfaceH_ || colours != shownColours_ || border != shownBorder_ ||
                    shownIndices_.size() != p.indices.size();
  changedRows_.clear();
  if (!full) {
    // Only the picture rows that differ from what the window shows.
    changedRows_.assign(p.height, 0);
    bool any = false;
    for (int y = 0; y < p.height; ++y) {
      std::size_t at = static_cast<std::size_t>(y) * p.width;
      if (std::memcmp(&p.indices[at], &shownIndices_[at], p.width) != 0)
        changedRows_[y] = 1, any = true;
    }
    if (!any) return;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (full) SDL_FillRect(surface, nullptr, border);
  spans_.clear();
  if (havePicture) {
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 layout.dest.y * surface->pitch) +
                layout.dest.x;
    scaler_.compose(p.indices.data(), colours.data(), changedRows_, out, surface->pitch / 4,
                    spans_);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (full) {
    SDL_UpdateWindowSurface(window_);
  } else {
    rects_.clear();
    for (auto [first, end] : spans_)
      rects_.push_back({layout.dest.x, layout.dest.y + first, layout.dest.w, end - first});
    if (!rects_.empty())
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }
  surface_ = surface;
  surfaceW_ = surface->w;
  surfaceH_ = surface->h;
  shownIndices_ = p.indices;
  shownColours_ = colours;
  shownBorder_ = border;
}

void WindowHost::drawWithRenderer() {
  const pc::Picture& p = rendered_;
  const bool havePicture =
      p.width > 0 && p.height > 0 &&
      p.indices.size() >= static_cast<std::size_t>(p.width) * p.height &&
      ensureTexture(picture_, SDL_TEXTUREACCESS_STREAMING, p.width, p.height, pictureW_, pictureH_);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  Layout layout = window::layoutPicture(outW, outH, p.width, p.height, squarePixels_);

  SDL_Texture* source = nullptr;
  if (havePicture) {
    // Every present goes through the palette and DAC as they are now.
    void* pixels;
    int pitch;
    if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) == 0) {
      pc::toArgb32(p, static_cast<std::uint32_t*>(pixels), pitch / 4);
      SDL_UnlockTexture(picture_);
    }
    source = picture_;
    SDL_SetTextureScaleMode(picture_, layout.stretch ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (layout.stretch && layout.zoom > 1 && targets_ &&
        ensureTexture(zoomed_, SDL_TEXTUREACCESS_TARGET, p.width * layout.zoom,
                      p.height * layout.zoom, zoomedW_, zoomedH_) &&
        SDL_SetRenderTarget(renderer_, zoomed_) == 0) {
      // Sharp whole-factor enlargement first; only the rest of the stretch is smoothed.
      SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_SetTextureScaleMode(zoomed_, SDL_ScaleModeLinear);
      source = zoomed_;
    }
  }
  SDL_SetRenderDrawColor(renderer_, p.border[0], p.border[1], p.border[2], 255);
  SDL_RenderClear(renderer_);
  if (source) {
    SDL_Rect dest{layout.dest.x, layout.dest.y, layout.dest.w, layout.dest.h};
    SDL_RenderCopy(renderer_, source, nullptr, &dest);
  }
  SDL_RenderPresent(renderer_);
}

// ---- the host calls ----

void WindowHost::update(const pc::Screen& screen) {
  screen_ = &screen;
  auto now = Clock::now();
  if (now >= nextRefresh_) refresh(now);
}

std::optional<pc::KeyEvent> WindowHost::nextKey() {
  auto now = Clock::now();
  if (now >= nextRefresh_) {
    refresh(now);
  } else if (keys_.empty()) {
    pumpEvents();
    checkClosed();
  }
  if (keys_.empty()) return std::nullopt;
  pc::KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

std::uint32_t WindowHost::ticks() {
  auto now = Clock::now();
  if (now >= nextRefresh_) refresh(now);
  lastTicks_ = pc::ticksAt(startOfDay_, elapsed(now));
  return *lastTicks_;
}

void WindowHost::wait(pc::WaitFor what, const pc::Screen& screen) {
  screen_ = &screen;
  // A tick wait follows a clock read that found the count unchanged: it ends as soon as the
  // count differs from that reading, at once when it already does (a present may have taken
  // the clock past a tick since). A key wait ends at the next tick from now.
  const std::uint32_t startTick = what == pc::WaitFor::Tick && lastTicks_
                                      ? *lastTicks_
                                      : pc::ticksAt(startOfDay_, elapsed(Clock::now()));
  for (;;) {
    pumpEvents();
    checkClosed();
    auto now = Clock::now();
    // A key ends a wait for a key; every wait ends at the next clock tick, as a busy poll
    // would have gone on by then.
    if (what == pc::WaitFor::Key && !keys_.empty()) return;
    const double at = elapsed(now);
    if (pc::ticksAt(startOfDay_, at) != startTick) return;
    const bool due = needsPresent(screen, at);
    if (due && now >= nextRefresh_) {
      refresh(now);
      continue;
    }
    // Sleep until an event arrives or the next thing that is due: the refresh of a changed
    // picture, a blink or cursor phase, the next clock tick.
    auto until = std::min(nextPhaseChange(screen, now),
                          now + toDuration(pc::secondsToNextTick(startOfDay_, at)));
    if (due) until = std::min(until, nextRefresh_);
    waitForEvent(now, until);
  }
}

void WindowHost::startTone(double frequency, double seconds) {
  checkClosed();
  if (!audio_) return;
  SDL_LockAudioDevice(audio_);
  tone_.start(frequency, seconds, sampleRate_);
  SDL_UnlockAudioDevice(audio_);
}

void WindowHost::waitForTone() {
  if (!audio_ || !tone_.playing()) return;
  auto giveUp = Clock::now() + std::chrono::seconds(2);
  while (tone_.playing() && Clock::now() < giveUp) SDL_Delay(5);
  // The tone's last samples are still in the device's buffer.
  SDL_Delay(static_cast<Uint32>(2000 * audioBuffer_ / sampleRate_ + 10));
}

int WindowHost::finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) {
  screen_ = nullptr;
  if (closed_ || (stop && stop->reason == "closed")) {
    SDL_HideWindow(window_);
    waitForTone();
    return 0;
  }
  waitForTone();
  if (!outcome.report.empty()) {
    // The error report stays on the screen until a key is pressed or the window is closed.
    keys_.clear();
    for (;;) {
      pumpEvents();
      if (closed_ || !keys_.empty() || pc::caughtStopSignal() != 0) break;
      auto now = Clock::now();
      if (needsPresent(screen, elapsed(now))) present(screen, now);
      waitForEvent(now, nextPhaseChange(screen, now));
    }
  }
  if (stop && stop->reason == "signal") return 128 + stop->signal;
  return outcome.status;
}

}  // namespace

std::unique_ptr<pc::Host> makeWindowHost(const WindowOptions& options, const std::string& title,
                                         std::string& error) {
  auto host = std::make_unique<WindowHost>();
  if (!host->open(options, title, error)) return nullptr;
  return host;
}

}  // namespace platform
