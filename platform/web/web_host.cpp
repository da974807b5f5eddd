#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/announcer.h"
#include "kit/escaped.h"
#include "kit/live_host.h"
#include "kit/shown_picture.h"
#include "kit/speed.h"
#include "pc/clock.h"
#include "pc/render.h"
#include "platform/web/keyboard.h"

namespace platform::web {

// What the page paints (page.js reads it field by field): up to kMaxRects rectangles of a
// width x height canvas whose rows are `pixels` (RGBA bytes), the border colour around it, and
// the line-input cursor, which the page draws into the picture and blinks on its own.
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

// Where page.js finds each field of a PaintArea, in 32-bit words from its start, in this order;
// the page reads the table once (webPaintLayout) rather than knowing the struct.
constexpr std::int32_t word(std::size_t byteOffset) {
  return static_cast<std::int32_t>(byteOffset / sizeof(std::int32_t));
}
constexpr std::int32_t kPaintLayout[] = {
    word(offsetof(PaintArea, pixels)),
    word(offsetof(PaintArea, width)),
    word(offsetof(PaintArea, height)),
    word(offsetof(PaintArea, border)),
    word(offsetof(PaintArea, count)),
    word(offsetof(PaintArea, rects)),
    word(sizeof(pc::Rect)),
    word(offsetof(pc::Rect, x)),
    word(offsetof(pc::Rect, y)),
    word(offsetof(pc::Rect, w)),
    word(offsetof(pc::Rect, h)),
    word(offsetof(PaintArea, cursorShown)),
    word(offsetof(PaintArea, cursorColumn)),
    word(offsetof(PaintArea, cursorRow)),
    word(offsetof(PaintArea, cursorColour)),
};
// The page reads every field as one 32-bit word (the pixels as a wasm32 address).
static_assert(sizeof(pc::Rect) == 4 * sizeof(std::int32_t) && sizeof(int) == sizeof(std::int32_t));
static_assert(sizeof(PaintArea) % sizeof(std::int32_t) == 0 && alignof(PaintArea) == 4);

namespace {

// How far the drawing may run ahead of real time before the page gets its turn: more than an
// animation frame's drawing, so that a frame's work does not cost a sleep of its own.
constexpr double kPaceSlack = 0.025;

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
// Whether a test holds the program at wait number `wait`.
EM_JS(int, web_holds, (std::uint32_t wait), { return PcPage.holds(wait) ? 1 : 0; });
EM_JS(void, web_ask_frame, (), { PcPage.askFrame(); });
// The page's option `name` (its address's query): its length in UTF-8 bytes, -1 when the page
// has none. The value goes into `out` only when it fits whole (with room for a NUL after it);
// a NUL it holds stays inside the length.
EM_JS(int, web_option, (const char* name, char* out, int size), {
  const value = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (value == null) return -1;
  const length = lengthBytesUTF8(value);
  if (length < size) stringToUTF8(value, out, size);
  return length;
});
EM_JS(void, web_paint, (const PaintArea* area), { PcPage.paint(area); });
// What a screen reader hears: an announcement of `kind` ("line", "input" or "picture"; an input
// that `continues` the previous one, grown or rewritten, or a new one), and the whole screen as
// text, one row per line, when it changed.
EM_JS(void, web_announce, (const char* kind, const char* text, int continues),
      { PcPage.announce(UTF8ToString(kind), UTF8ToString(text), Boolean(continues)); });
EM_JS(void, web_screen_text, (const char* text), { PcPage.screenText(UTF8ToString(text)); });
EM_JS(void, web_tone, (double frequency, double seconds), { PcPage.tone(frequency, seconds); });
EM_JS(void, web_finish, (int status, const char* report),
      { PcPage.finish(status, UTF8ToString(report)); });

// The page under the live host core: the browser's clock, the page's key events, the canvas
// painted at the display's refresh, Web Audio.
class WebBackend final : public pc::Backend {
 public:
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  double now() override { return (web_clock() - startTime_) / 1000.0; }
  void waitInput(double deadline, pc::Purpose purpose) override;
  bool paint(const pc::Screen& screen, const pc::Changes& changed, pc::Phases, double) override;
  double refreshAfter(double at) override { return at; }  // the page paints at its refresh
  void tone(double frequency, double seconds) override { web_tone(frequency, seconds); }
  bool restore(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop,
               int status) override;

  // A key went down in the page; returns whether the page keeps it from the browser.
  bool keyDown(std::string_view code, std::string_view key, unsigned modifiers);
  // A display refresh: paints what changed since the previous one. False when nothing did.
  bool frame(PaintArea& area);

 private:
  // Renders what changed into the canvas pixels and describes it in `area`.
  void present(double at, PaintArea& area);
  bool cursorShown() const { return screen_->mode == 0 && screen_->cursorShown; }
  // Hands the page what the screen shows that has not been announced yet.
  void announce(pc::Moment moment);
  // Hands the page the screen's text when its characters changed.
  void showText();

  double startTime_ = 0;                // the browser clock at the start, in milliseconds
  const pc::Screen* screen_ = nullptr;  // the services' screen while the program runs
  bool frameAsked_ = false;
  bool quit_ = false;  // the quit key was pressed

  // What the canvas shows.
  pc::ShownPicture shown_;
  std::vector<std::uint32_t> canvas_;  // RGBA bytes of each pixel on the canvas

  // What the page reads out.
  pc::Announcer announcer_;
  std::vector<pc::Announcement> heard_;
  bool textKnown_ = false;  // the page's screen text is that of textMode_ and textChars_
  int textMode_ = -1;
  bool textPicture_ = false;
  std::vector<std::uint8_t> textChars_;
};

WebBackend* current = nullptr;  // the backend the page's calls reach

WebBackend::WebBackend() {
  startTime_ = web_clock();
  startOfDay_ = web_seconds_since_midnight();
  current = this;
}

WebBackend::~WebBackend() {
  if (current == this) current = nullptr;
}

void WebBackend::waitInput(double deadline, pc::Purpose purpose) {
  // Keys arrive through the page's calls while the program sleeps: nothing to take otherwise.
  if (quit_) throw pc::Stop{pc::StopReason::Closed};
  // A program waiting for a key has finished the line it was writing: it is said now.
  const double left = deadline - now();
  // A program that pauses has finished what it wrote: it is said now (the line it was writing
  // too when it waits for a key).
  if ((purpose == pc::Purpose::Key || purpose == pc::Purpose::Tick) && screen_)
    announce(purpose == pc::Purpose::Key && left > 0 ? pc::Moment::KeyWait : pc::Moment::Pause);
  // A wait already past its deadline gives the browser no turn, unless a test holds the program
  // there (on a busy machine a wait the test holds at may come late).
  const auto wait = static_cast<std::uint32_t>(host().waits());
  if (left <= 0 && web_holds(wait) == 0) return;
  // Timers fire on whole milliseconds: a millisecond past the deadline, so that one timer is
  // enough. No deadline: only a key ends the sleep.
  web_sleep(deadline == pc::kNever ? -1 : std::ceil(std::max(left, 0.0) * 1000.0) + 1,
            purpose == pc::Purpose::Key, wait);
  if (quit_) throw pc::Stop{pc::StopReason::Closed};
}

bool WebBackend::paint(const pc::Screen& screen, const pc::Changes& changed, pc::Phases, double) {
  screen_ = &screen;
  shown_.add(changed);
  // The page paints at its next display refresh, in the phase of that moment.
  if (!frameAsked_) {
    frameAsked_ = true;
    web_ask_frame();
  }
  return true;
}

void WebBackend::announce(pc::Moment moment) {
  heard_.clear();
  announcer_.look(*screen_, heard_, moment);
  for (const pc::Announcement& a : heard_) {
    using Kind = pc::Announcement::Kind;
    web_announce(a.kind == Kind::Input     ? "input"
                 : a.kind == Kind::Picture ? "picture"
                                           : "line",
                 a.text.c_str(), a.continues ? 1 : 0);
  }
}

void WebBackend::showText() {
  const pc::Screen& screen = *screen_;
  const bool picture = announcer_.picture();
  if (textKnown_ && screen.mode == textMode_ && picture == textPicture_ &&
      screen.chars == textChars_)
    return;
  textKnown_ = true;
  textMode_ = screen.mode;
  textPicture_ = picture;
  textChars_ = screen.chars;
  web_screen_text(pc::screenText(screen, picture).c_str());
}

bool WebBackend::restore(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop*,
                         int status) {
  // The last picture is painted now: the screen is gone once the run is over.
  screen_ = &screen;
  shown_.addEverything();
  PaintArea area;
  present(now(), area);
  area.cursorShown = 0;
  web_paint(&area);
  announce(pc::Moment::KeyWait);  // what the last screen still holds
  screen_ = nullptr;
  const std::string report(pc::withoutLineEnd(outcome.report));
  web_finish(status, report.c_str());
  return true;
}

bool WebBackend::keyDown(std::string_view code, std::string_view key, unsigned modifiers) {
  const KeyAction action = classifyKeyDown(code, key, modifiers);
  if (action.kind == KeyAction::Event) host().keys().push(action.event);
  // The quit key ends the run at the end of the sleep it wakes, as a closed window does.
  if (action.kind == KeyAction::Quit) quit_ = true;
  return action.kind != KeyAction::Browser;
}

bool WebBackend::frame(PaintArea& area) {
  frameAsked_ = false;
  if (!screen_) return false;
  present(now(), area);
  return true;
}

void WebBackend::present(double at, PaintArea& area) {
  const pc::Screen& screen = *screen_;
  // The page draws the cursor itself.
  const pc::Changes& touched = shown_.render(screen, {pc::blinkVisible(at), false});
  const pc::Picture& picture = shown_.picture();
  area.count = 0;
  if (touched.everything()) {
    const std::size_t size = static_cast<std::size_t>(picture.width) * picture.height;
    const bool resized = canvas_.size() != size;
    canvas_.resize(size);
    // Every pixel may have changed colour: paint the smallest rectangle around those that did.
    std::uint32_t lut[256];
    const std::uint8_t mask = picture.colourCount > 16 ? 255 : 15;
    for (int i = 0; i <= mask; ++i)
      lut[i] = argbToRgba(0xFF000000u | static_cast<std::uint32_t>(rgb(picture.colours[i])));
    int top = picture.height, bottom = -1, left = picture.width, right = -1;
    const std::uint8_t* in = picture.indices.data();
    std::uint32_t* out = canvas_.data();
    for (int y = 0; y < picture.height; ++y, in += picture.width, out += picture.width) {
      int first = -1, last = -1;
      for (int x = 0; x < picture.width; ++x) {
        const std::uint32_t v = lut[in[x] & mask];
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
    for (const pc::Rect& p : touched.rects()) {
      std::uint32_t* out = canvas_.data() + static_cast<std::size_t>(p.y) * picture.width + p.x;
      pc::toArgb32(picture, p, out, static_cast<std::size_t>(picture.width));
      for (int y = 0; y < p.h; ++y, out += picture.width)
        for (int x = 0; x < p.w; ++x) out[x] = argbToRgba(out[x]);
      area.rects[area.count++] = p;
    }
  }
  // A picture the canvas now shows is named at once.
  announce(pc::Moment::Drawing);
  showText();

  area.pixels = reinterpret_cast<const std::uint8_t*>(canvas_.data());
  area.width = picture.width;
  area.height = picture.height;
  area.border = rgb(picture.border);
  if (cursorShown()) {
    const pc::Rect cell = pc::cursorArea(screen);
    const std::size_t index = static_cast<std::size_t>(cell.y) * screen.columns + cell.x;
    const std::uint8_t attr = index < screen.attrs.size() ? screen.attrs[index] : 7;
    area.cursorShown = 1;
    area.cursorColumn = cell.x;
    area.cursorRow = cell.y;
    area.cursorColour = rgb(picture.colours[attr & 15]);
  }
}

}  // namespace platform::web

namespace platform::web {
namespace {

// What the page's address asks of the host: read once, at the first start, so that a value it
// cannot take is named once and not at each start again.
struct PageOptions {
  pc::Speed speed = pc::Speed::period();
  bool shuffle = false;
};

// The value of the page's option `name`, read whole: a longer value is not cut to a shorter
// one, nor one with a NUL. Absent: nullopt; too long: `tooLong` set and nullopt.
std::optional<std::string> pageOption(const char* name, bool& tooLong) {
  char text[64];
  const int length = web_option(name, text, sizeof text);
  tooLong = length >= static_cast<int>(sizeof text);
  if (length < 0 || tooLong) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

PageOptions readPageOptions() {
  PageOptions options;
  bool tooLong = false;
  // ?speed=instant|period|N, as the other hosts' --speed; period by default.
  const std::optional<std::string> speed = pageOption("speed", tooLong);
  if (tooLong) {
    std::fprintf(stderr, "speed= is longer than 63 bytes; period it is\n");
  } else if (speed) {
    if (const std::optional<pc::Speed> chosen = pc::parseSpeed(*speed)) {
      options.speed = *chosen;
    } else {
      std::fprintf(stderr, "speed=%s is not instant, period or a positive number; period it is\n",
                   pc::escaped(*speed).c_str());
    }
  }
  // ?shuffle, as --shuffle: the random generator seeded from the clock at each start.
  const std::optional<std::string> shuffle = pageOption("shuffle", tooLong);
  if (shuffle && shuffle->empty()) {
    options.shuffle = true;
  } else if (shuffle || tooLong) {
    std::fprintf(stderr, "shuffle=%s: shuffle takes no value (?shuffle); not shuffled\n",
                 tooLong ? "..." : pc::escaped(*shuffle).c_str());
  }
  return options;
}

const PageOptions& pageOptions() {
  static const PageOptions options = readPageOptions();
  return options;
}

}  // namespace
}  // namespace platform::web

std::unique_ptr<pc::Host> platform::makeWebHost() {
  pc::LiveSettings settings;
  settings.speed = web::pageOptions().speed;
  settings.paceSlack = web::kPaceSlack;
  settings.drawsCursorPhases = false;  // the page blinks the cursor
  settings.toneTakesTime = false;      // the page plays the tone out
  return std::make_unique<pc::LiveHost>(std::make_unique<web::WebBackend>(), std::move(settings));
}

bool platform::pageShuffles() {
  return web::pageOptions().shuffle;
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

EMSCRIPTEN_KEEPALIVE const std::int32_t* webPaintLayout() {
  return platform::web::kPaintLayout;
}

EMSCRIPTEN_KEEPALIVE const platform::web::PaintArea* webFrame() {
  using platform::web::current;
  paintArea = {};
  return current && current->frame(paintArea) ? &paintArea : nullptr;
}

}  // extern "C"
