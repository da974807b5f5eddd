#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/render.h"
#include "platform/web/keyboard.h"

namespace platform::web {

// What the page paints: the changed rectangle of a width x height canvas whose rows are
// `pixels` (RGBA bytes), and the border colour around it. page.js reads it field by field.
struct PaintArea {
  const std::uint8_t* pixels = nullptr;
  std::int32_t width = 0, height = 0;
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  std::int32_t border = 0;  // 0xRRGGBB
};

namespace {

constexpr std::size_t kKeyQueueLimit = 64;  // far more than the program's own type-ahead

bool hasBlink(const pc::Screen& screen) {
  return screen.mode == 0 && std::any_of(screen.attrs.begin(), screen.attrs.end(),
                                         [](std::uint8_t a) { return a & 0x80; });
}

// 0xAARRGGBB as the canvas takes it: RGBA bytes in memory order.
constexpr std::uint32_t argbToRgba(std::uint32_t v) {
  return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
}

}  // namespace

// ---- the page's side (page.js) ----

EM_JS(double, web_clock, (), { return performance.now(); });
EM_JS(double, web_seconds_since_midnight, (), {
  const d = new Date();
  return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
});
// The one function that suspends the program: gives the browser its turn and returns after
// `ms` milliseconds, or sooner when a key arrives and `forKey` is set. `wait` numbers the
// host's waits since the start, for tests that hold the program at one.
EM_JS(void, web_sleep, (double ms, int forKey, std::uint32_t wait), {
  return Asyncify.handleSleep(function(wakeUp) { PcPage.sleep(ms, forKey, wait, wakeUp); });
});
EM_JS(void, web_ask_frame, (), { PcPage.askFrame(); });
EM_JS(void, web_paint, (const PaintArea* area), { PcPage.paint(area); });
EM_JS(void, web_tone, (double frequency, double seconds), { PcPage.tone(frequency, seconds); });
EM_JS(void, web_finish, (int status, const char* report),
      { PcPage.finish(status, UTF8ToString(report)); });

class WebHost final : public pc::Host {
 public:
  WebHost();
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  void update(const pc::Screen& screen) override { askForFrame(screen); }
  std::optional<pc::KeyEvent> nextKey() override;
  std::uint32_t ticks() override;
  void wait(pc::WaitFor what, const pc::Screen& screen) override;
  void startTone(double frequency, double seconds) override { web_tone(frequency, seconds); }
  int finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) override;

  // A key went down in the page; returns whether the page keeps it from the browser.
  bool keyDown(std::string_view code, std::string_view key, unsigned modifiers);
  // A display refresh: renders the picture if it changed since the last one and tells what to
  // paint. False when nothing needs painting.
  bool frame(PaintArea& area);

 private:
  double now() const { return (web_clock() - startTime_) / 1000.0; }  // seconds since the start
  bool needsPresent(const pc::Screen& screen, double at);
  void askForFrame(const pc::Screen& screen);
  // Renders the screen into the canvas pixels; false when no pixel and not the border changed.
  bool render(const pc::Screen& screen, double at, PaintArea& area);

  double startOfDay_ = 0;               // seconds since local midnight at the start
  double startTime_ = 0;                // the browser clock at the start, in milliseconds
  const pc::Screen* screen_ = nullptr;  // the services' screen while the program runs
  bool frameAsked_ = false;
  std::optional<std::uint32_t> lastTicks_;  // the latest tick count handed to the program
  std::uint32_t waits_ = 0;                 // wait calls so far
  std::deque<pc::KeyEvent> keys_;

  // Whether the screen has blinking characters, as of screen version blinkVersion_.
  bool blinks_ = false;
  std::uint64_t blinkVersion_ = ~std::uint64_t{0};

  // What the canvas shows.
  pc::Picture picture_;
  std::vector<std::uint32_t> converted_;  // the picture as 0xAARRGGBB
  std::vector<std::uint32_t> shown_;      // RGBA bytes of each pixel on the canvas
  int shownWidth_ = 0, shownHeight_ = 0;
  std::int32_t shownBorder_ = -1;
  bool shownValid_ = false;
  std::uint64_t shownVersion_ = 0;
  bool shownBlink_ = true, shownCursor_ = true, shownCursorShown_ = false;
};

WebHost* current = nullptr;  // the host the page's calls reach

WebHost::WebHost() {
  startTime_ = web_clock();
  startOfDay_ = web_seconds_since_midnight();
  current = this;
}

WebHost::~WebHost() {
  if (current == this) current = nullptr;
}

bool WebHost::needsPresent(const pc::Screen& screen, double at) {
  if (!shownValid_ || screen.version != shownVersion_) return true;
  if (screen.cursorShown != shownCursorShown_) return true;
  if (screen.cursorShown && pc::cursorVisible(at) != shownCursor_) return true;
  if (screen.version != blinkVersion_) {
    blinkVersion_ = screen.version;
    blinks_ = hasBlink(screen);
  }
  return blinks_ && pc::blinkVisible(at) != shownBlink_;
}

void WebHost::askForFrame(const pc::Screen& screen) {
  screen_ = &screen;
  if (frameAsked_ || !needsPresent(screen, now())) return;
  frameAsked_ = true;
  web_ask_frame();
}

std::optional<pc::KeyEvent> WebHost::nextKey() {
  if (keys_.empty()) return std::nullopt;
  pc::KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

std::uint32_t WebHost::ticks() {
  lastTicks_ = pc::ticksAt(startOfDay_, now());
  return *lastTicks_;
}

void WebHost::wait(pc::WaitFor what, const pc::Screen& screen) {
  // A tick wait ends as soon as the count differs from the program's last reading; every wait
  // ends at the next tick, as a busy poll would have gone on by then.
  ++waits_;
  const std::uint32_t startTick =
      what == pc::WaitFor::Tick && lastTicks_ ? *lastTicks_ : pc::ticksAt(startOfDay_, now());
  for (;;) {
    if (what == pc::WaitFor::Key && !keys_.empty()) return;
    const double at = now();
    if (pc::ticksAt(startOfDay_, at) != startTick) return;
    askForFrame(screen);
    // Sleep until a key, the next tick or the next blink or cursor phase, whichever is first.
    double left = pc::secondsToNextTick(startOfDay_, at);
    if (screen.cursorShown) left = std::min(left, pc::secondsToPhaseChange(at, pc::kCursorFrames));
    if (blinks_) left = std::min(left, pc::secondsToPhaseChange(at, pc::kBlinkFrames));
    web_sleep(left * 1000.0, what == pc::WaitFor::Key, waits_);
  }
}

int WebHost::finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) {
  // The last picture is painted now: the screen is gone once the run is over.
  PaintArea area;
  shownValid_ = shownValid_ && screen.version == shownVersion_;
  render(screen, now(), area);
  web_paint(&area);
  screen_ = nullptr;
  keys_.clear();
  std::string report = outcome.report;
  while (!report.empty() && (report.back() == '\n' || report.back() == '\r')) report.pop_back();
  const int status = pc::exitStatus(outcome, stop);
  web_finish(status, report.c_str());
  return status;
}

bool WebHost::keyDown(std::string_view code, std::string_view key, unsigned modifiers) {
  const KeyAction action = classifyKeyDown(code, key, modifiers);
  if (action.kind == KeyAction::Event && keys_.size() < kKeyQueueLimit)
    keys_.push_back(action.event);
  return action.kind != KeyAction::Browser;
}

bool WebHost::frame(PaintArea& area) {
  frameAsked_ = false;
  if (!screen_) return false;
  const double at = now();
  if (!needsPresent(*screen_, at)) return false;
  return render(*screen_, at, area);
}

bool WebHost::render(const pc::Screen& screen, double at, PaintArea& area) {
  const bool blink = pc::blinkVisible(at), cursor = pc::cursorVisible(at);
  pc::renderPicture(screen, blink, cursor, picture_);
  shownValid_ = true;
  shownVersion_ = screen.version;
  shownBlink_ = blink;
  shownCursor_ = cursor;
  shownCursorShown_ = screen.cursorShown;

  const int width = picture_.width, height = picture_.height;
  const std::size_t size = static_cast<std::size_t>(width) * height;
  bool whole = false;
  if (width != shownWidth_ || height != shownHeight_ || shown_.size() != size) {
    shown_.assign(size, 0);
    converted_.resize(size);
    shownWidth_ = width;
    shownHeight_ = height;
    whole = true;
  }
  pc::toArgb32(picture_, converted_.data(), static_cast<std::size_t>(width));

  // Only the pixels whose colour changed: the smallest rectangle around them.
  int top = height, bottom = -1, left = width, right = -1;
  const std::uint32_t* in = converted_.data();
  std::uint32_t* out = shown_.data();
  for (int y = 0; y < height; ++y, in += width, out += width) {
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = argbToRgba(in[x]);
      if (v != out[x]) {
        out[x] = v;
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (whole) top = 0, bottom = height - 1, left = 0, right = width - 1;

  area.pixels = reinterpret_cast<const std::uint8_t*>(shown_.data());
  area.width = width;
  area.height = height;
  const auto& b = picture_.border;
  area.border = static_cast<std::int32_t>((b[0] << 16) | (b[1] << 8) | b[2]);
  if (bottom >= 0) {
    area.x = left;
    area.y = top;
    area.w = right - left + 1;
    area.h = bottom - top + 1;
  }
  const bool borderChanged = area.border != shownBorder_;
  shownBorder_ = area.border;
  return area.w > 0 || borderChanged;
}

}  // namespace platform::web

std::unique_ptr<pc::Host> platform::makeWebHost() {
  return std::make_unique<web::WebHost>();
}

// ---- calls from the page ----

namespace {
char keyText[2][64];  // KeyboardEvent.code and .key, as UTF-8, written by the page
platform::web::PaintArea paintArea;
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* webKeyText(int which) {
  return keyText[which & 1];
}

EMSCRIPTEN_KEEPALIVE int webKeyDown(unsigned modifiers) {
  using platform::web::current;
  return current && current->keyDown(keyText[0], keyText[1], modifiers);
}

EMSCRIPTEN_KEEPALIVE const platform::web::PaintArea* webFrame() {
  using platform::web::current;
  paintArea = {};
  return current && current->frame(paintArea) ? &paintArea : nullptr;
}

}  // extern "C"
