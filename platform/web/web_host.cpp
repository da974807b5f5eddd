#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/escaped.h"
#include "pc/render.h"
#include "pc/speed.h"
#include "platform/web/keyboard.h"

namespace platform::web {

// What the page paints (page.js reads it field by field): up to kMaxRects rectangles of a
// width x height canvas whose rows are `pixels` (RGBA bytes), the border colour around it, and
// the line-input cursor, which the page lays over the canvas and blinks on its own.
struct PaintArea {
  const std::uint8_t* pixels = nullptr;
  std::int32_t width = 0, height = 0;
  std::int32_t border = 0;  // 0xRRGGBB
  std::int32_t count = 0;   // rectangles to paint
  pc::Rect rects[pc::Changes::kMaxRects];
  std::int32_t cursorShown = 0;  // the cursor shows, in cell (cursorColumn, cursorRow) from 0
  std::int32_t cursorColumn = 0, cursorRow = 0;
  std::int32_t cursorColour = 0;  // 0xRRGGBB
};
static_assert(sizeof(pc::Rect) == 4 * sizeof(std::int32_t));

namespace {

constexpr std::size_t kKeyQueueLimit = 64;  // far more than the program's own type-ahead
// How far the drawing may run ahead of real time before the page gets its turn: more than an
// animation frame's drawing, so that a frame's work does not cost a sleep of its own; a wait
// for the clock settles the rest.
constexpr double kPaceSlackMs = 25;

constexpr std::int32_t rgb(const std::array<std::uint8_t, 3>& c) {
  return (c[0] << 16) | (c[1] << 8) | c[2];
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
// `ms` milliseconds (never when negative), or sooner when a key arrives and `forKey` is set. `wait`
// numbers the host's waits since the start, for tests that hold the program at one.
EM_JS(void, web_sleep, (double ms, int forKey, std::uint32_t wait), {
  return Asyncify.handleSleep(function(wakeUp) { PcPage.sleep(ms, forKey, wait, wakeUp); });
});
EM_JS(void, web_ask_frame, (), { PcPage.askFrame(); });
// The page's option `name` (its address's query) into `out`; false when the page has none.
EM_JS(int, web_option, (const char* name, char* out, int size), {
  const value = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (value == null) return 0;
  stringToUTF8(value, out, size);
  return 1;
});
EM_JS(void, web_paint, (const PaintArea* area), { PcPage.paint(area); });
EM_JS(void, web_tone, (double frequency, double seconds), { PcPage.tone(frequency, seconds); });
EM_JS(void, web_finish, (int status, const char* report),
      { PcPage.finish(status, UTF8ToString(report)); });

class WebHost final : public pc::Host {
 public:
  explicit WebHost(pc::Speed speed);
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  void update(const pc::Screen& screen) override;
  std::optional<pc::KeyEvent> nextKey() override;
  std::uint32_t ticks() override;
  void wait(pc::WaitFor what, const pc::Screen& screen) override;
  void startTone(double frequency, double seconds) override { web_tone(frequency, seconds); }
  int finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) override;

  // A key went down in the page; returns whether the page keeps it from the browser.
  bool keyDown(std::string_view code, std::string_view key, unsigned modifiers);
  // A display refresh: paints what changed since the previous one. False when nothing did.
  bool frame(PaintArea& area);

 private:
  double now() const { return (web_clock() - startTime_) / 1000.0; }  // seconds since the start
  // Takes what changed on the screen into the pending area; asks for a frame when the
  // picture must change.
  void take(const pc::Screen& screen);
  bool due(double at);
  // Renders what changed into the canvas pixels and describes it in `area`.
  void present(double at, PaintArea& area);
  // The text cells with blinking characters, one run per row (found again after changes).
  const std::vector<pc::Rect>& blinkRuns();
  bool cursorShown() const { return screen_->mode == 0 && screen_->cursorShown; }
  // Drawing that took `busySeconds` on the period PC takes its time at the chosen speed: the
  // page shows it as it builds up.
  void pace(double busySeconds);

  double startOfDay_ = 0;  // seconds since local midnight at the start
  double startTime_ = 0;   // the browser clock at the start, in milliseconds
  const pc::Speed speed_;
  double paced_ = 0;  // the browser clock the drawing's own time has reached, in milliseconds
  const pc::Screen* screen_ = nullptr;  // the services' screen while the program runs
  bool frameAsked_ = false;
  std::optional<std::uint32_t> lastTicks_;  // the latest tick count handed to the program
  std::uint32_t waits_ = 0;                 // wait calls so far
  bool clockRead_ = false;                  // the program read the clock since the last wait
  std::deque<pc::KeyEvent> keys_;

  // What the canvas shows.
  pc::Changes pending_;  // changed since the previous paint (screen units)
  pc::Picture picture_;
  std::vector<std::uint32_t> shown_;  // RGBA bytes of each pixel on the canvas
  bool valid_ = false;                // the canvas shows picture_
  bool shownBlink_ = true;
  bool blinkKnown_ = false;
  std::vector<pc::Rect> blinkRuns_;
  PaintArea shownCursor_;  // the cursor fields as the page has them
};

WebHost* current = nullptr;  // the host the page's calls reach

WebHost::WebHost(pc::Speed speed) : speed_(speed) {
  startTime_ = web_clock();
  startOfDay_ = web_seconds_since_midnight();
  current = this;
}

WebHost::~WebHost() {
  if (current == this) current = nullptr;
}

void WebHost::take(const pc::Screen& screen) {
  screen_ = &screen;
  if (screen.changes.everything()) {
    pending_.markEverything();
    blinkKnown_ = false;
  } else if (!screen.changes.empty()) {
    for (const pc::Rect& r : screen.changes.rects()) pending_.add(r);
    blinkKnown_ = blinkKnown_ && screen.mode != 0;
  }
  if (!frameAsked_ && due(now())) {
    frameAsked_ = true;
    web_ask_frame();
  }
}

const std::vector<pc::Rect>& WebHost::blinkRuns() {
  if (!blinkKnown_) pc::blinkingRuns(*screen_, blinkRuns_);
  blinkKnown_ = true;
  return blinkRuns_;
}

bool WebHost::due(double at) {
  if (!valid_ || !pending_.empty()) return true;
  if (cursorShown() != (shownCursor_.cursorShown != 0)) return true;
  if (cursorShown()) {
    const pc::Rect cell = pc::cursorArea(*screen_);
    if (cell.x != shownCursor_.cursorColumn || cell.y != shownCursor_.cursorRow) return true;
  }
  return !blinkRuns().empty() && pc::blinkVisible(at) != shownBlink_;
}

void WebHost::update(const pc::Screen& screen) {
  take(screen);
  pace(screen.busySeconds);
}

void WebHost::pace(double busySeconds) {
  if (speed_.isInstant() || busySeconds <= 0) return;
  // The drawing's clock runs ahead of real time by what the period PC would still be busy
  // with; time the program spent otherwise is no credit.
  double now = web_clock();
  paced_ = std::max(paced_, now) + speed_.seconds(busySeconds) * 1000.0;
  if (paced_ - now < kPaceSlackMs) return;
  while (now < paced_) {
    web_sleep(paced_ - now, 0, waits_);
    if (!frameAsked_ && due(now)) {
      frameAsked_ = true;
      web_ask_frame();
    }
    now = web_clock();
  }
}

std::optional<pc::KeyEvent> WebHost::nextKey() {
  if (keys_.empty()) return std::nullopt;
  pc::KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

std::uint32_t WebHost::ticks() {
  clockRead_ = true;
  lastTicks_ = pc::ticksAt(startOfDay_, now());
  return *lastTicks_;
}

void WebHost::wait(pc::WaitFor what, const pc::Screen& screen) {
  ++waits_;
  // A tick wait ends as soon as the count differs from the program's last reading. A key wait
  // ends at the next tick too, as a busy poll would have gone on by then, but only when the
  // program read the clock since its previous wait: otherwise it would only poll again and
  // come back, so the page sleeps until a key (and spends nothing while the program waits).
  const bool untilTick = what == pc::WaitFor::Tick || clockRead_;
  clockRead_ = false;
  const std::uint32_t startTick =
      what == pc::WaitFor::Tick && lastTicks_ ? *lastTicks_ : pc::ticksAt(startOfDay_, now());
  take(screen);
  pace(screen.busySeconds);
  for (;;) {
    if (what == pc::WaitFor::Key && !keys_.empty()) return;
    const double at = now();
    if (untilTick && pc::ticksAt(startOfDay_, at) != startTick) return;
    // Sleep until a key, the next tick or the next blink phase, whichever is first (-1: no
    // end but a key). The page blinks the cursor itself.
    double left = untilTick ? pc::secondsToNextTick(startOfDay_, at) : -1;
    // Nor before the drawing so far would have been done.
    if (untilTick) left = std::max(left, (paced_ - web_clock()) / 1000.0);
    if (!blinkRuns().empty()) {
      const double phase = pc::secondsToPhaseChange(at, pc::kBlinkFrames);
      left = left < 0 ? phase : std::min(left, phase);
    }
    // Timers fire on whole milliseconds: a millisecond past the phase or tick, so that one
    // timer is enough.
    web_sleep(left < 0 ? -1 : std::ceil(left * 1000.0) + 1, what == pc::WaitFor::Key, waits_);
    if (!frameAsked_ && due(now())) {
      frameAsked_ = true;
      web_ask_frame();
    }
  }
}

int WebHost::finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) {
  // The last picture is painted now: the screen is gone once the run is over.
  screen_ = &screen;
  pending_.markEverything();
  PaintArea area;
  present(now(), area);
  area.cursorShown = 0;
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
  if (!due(at)) return false;
  present(at, area);
  return true;
}

void WebHost::present(double at, PaintArea& area) {
  const pc::Screen& screen = *screen_;
  const bool blink = pc::blinkVisible(at);
  bool whole =
      !valid_ || pending_.everything() || !pc::renderArea(screen, blink, false, {}, picture_);
  if (!whole && blink != shownBlink_)
    for (const pc::Rect& run : blinkRuns()) pending_.add(run);
  whole = whole || pending_.everything();

  area.count = 0;
  if (whole) {
    pc::renderPicture(screen, blink, false, picture_);
    const std::size_t size = static_cast<std::size_t>(picture_.width) * picture_.height;
    const bool resized = shown_.size() != size || !valid_;
    shown_.resize(size);
    // Every pixel may have changed colour: paint the smallest rectangle around those that did.
    std::uint32_t lut[16];
    for (int i = 0; i < 16; ++i)
      lut[i] = argbToRgba(0xFF000000u | static_cast<std::uint32_t>(rgb(picture_.colours[i])));
    int top = picture_.height, bottom = -1, left = picture_.width, right = -1;
    const std::uint8_t* in = picture_.indices.data();
    std::uint32_t* out = shown_.data();
    for (int y = 0; y < picture_.height; ++y, in += picture_.width, out += picture_.width) {
      int first = -1, last = -1;
      for (int x = 0; x < picture_.width; ++x) {
        const std::uint32_t v = lut[in[x] & 15];
        if (v != out[x] || resized) {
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
    if (bottom >= 0) area.rects[area.count++] = {left, top, right - left + 1, bottom - top + 1};
  } else {
    for (const pc::Rect& r : pending_.rects()) {
      pc::renderArea(screen, blink, false, r, picture_);
      const pc::Rect p = pc::pictureArea(screen, r);
      if (p.w <= 0 || p.h <= 0) continue;
      std::uint32_t* out = shown_.data() + static_cast<std::size_t>(p.y) * picture_.width + p.x;
      pc::toArgb32(picture_, p, out, static_cast<std::size_t>(picture_.width));
      for (int y = 0; y < p.h; ++y, out += picture_.width)
        for (int x = 0; x < p.w; ++x) out[x] = argbToRgba(out[x]);
      area.rects[area.count++] = p;
    }
  }
  pending_.clear();
  valid_ = true;
  shownBlink_ = blink;

  area.pixels = reinterpret_cast<const std::uint8_t*>(shown_.data());
  area.width = picture_.width;
  area.height = picture_.height;
  area.border = rgb(picture_.border);
  if (cursorShown()) {
    const pc::Rect cell = pc::cursorArea(screen);
    const std::size_t at = static_cast<std::size_t>(cell.y) * screen.columns + cell.x;
    const std::uint8_t attr = at < screen.attrs.size() ? screen.attrs[at] : 7;
    area.cursorShown = 1;
    area.cursorColumn = cell.x;
    area.cursorRow = cell.y;
    area.cursorColour = rgb(picture_.colours[attr & 15]);
  }
  shownCursor_ = area;
}

}  // namespace platform::web

std::unique_ptr<pc::Host> platform::makeWebHost() {
  // ?speed=instant|period|N, as the other hosts' --speed; period by default.
  pc::Speed speed = pc::Speed::period();
  char text[64];
  if (web::web_option("speed", text, sizeof text)) {
    if (std::optional<pc::Speed> chosen = pc::parseSpeed(text)) {
      speed = *chosen;
    } else {
      std::fprintf(stderr, "speed=%s is not instant, period or a positive number; period it is\n",
                   pc::escaped(text).c_str());
    }
  }
  return std::make_unique<web::WebHost>(speed);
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
