/*
 * Runs a native xdg-shell window on a connection of its own and turns compositor events into calls
 * on Events. connect() comes first and collects the globals, then show() makes the surface, waits
 * for the first configure and returns the presenter; from then on pump() or wait() dispatches.
 * Static handlers in Objects receive the protocol events and write into the window, which settles
 * size and scale in configured() and scaleChanged() and calls contentsLost_ when the picture must
 * be redrawn. Key repeat is made here, from a code and a due time that the keyboard handlers set
 * and pump() and wait() consult.
 */
#include "platform/window/wayland_window.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "kit/stop_signals.h"
#include "platform/window/wayland_keys.h"
#include "platform/window/wayland_presenter.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform::window {

namespace {

// A keymap is some tens of kilobytes; a compositor's larger one is refused rather than mapped.
constexpr std::uint32_t kKeymapLimit = 4u << 20;

// What a compositor is given for each answer while the window opens: as for an X server, a
// live one answers in milliseconds, and a user who gets no window is told soon.
constexpr std::chrono::milliseconds kAnswerLimit{5000};

// The largest window side, in logical pixels, taken from the compositor.
constexpr int kLargestSide = 8192;

// How many screens the window keeps track of; more are not remembered.
constexpr std::size_t kOutputLimit = 16;

// The pointer's size in the desktop's cursor theme: XCURSOR_SIZE where it is sensible.
int cursorSize() {
  // Text that is no number reads as 0 and falls to the default, like anything outside 8 to 256:
  // "48" gives 48, "300" gives 24.
  const char* named = std::getenv("XCURSOR_SIZE");
  const long size = named ? std::strtol(named, nullptr, 10) : 0;
  return size >= 8 && size <= 256 ? static_cast<int>(size) : 24;
}

// What one screen told of itself. Entries live in a vector that grows and shrinks, so handlers
// find theirs by the wl_output pointer and keep no address of an entry.
struct Output {
  wl_output* output = nullptr;
  std::uint32_t name = 0;
  int scale = 1;
  int width = 0, height = 0;  // of the current mode, in pixels
  int refreshMilliHz = 0;
  bool entered = false;  // the window's surface is on it
};

}  // namespace

// The protocol and keymap objects, together with the static handlers that libwayland calls. The
// handlers get this object as `data`, so it must stay at one address while the connection is
// dispatched.
struct WaylandWindow::Objects {
  WaylandWindow* window = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  std::uint32_t compositorVersion = 0;
  wl_shm* shm = nullptr;  // for the pointer's image; the presenter binds its own
  xdg_wm_base* wmBase = nullptr;
  zxdg_decoration_manager_v1* decorations = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  std::vector<Output> outputs;

  // The desktop's arrow over the window, loaded when the pointer first comes in.
  wl_cursor_theme* cursorTheme = nullptr;
  // Belongs to the cursor theme and is not freed on its own; null means no arrow could be loaded.
  wl_cursor_image* arrow = nullptr;
  wl_surface* cursorSurface = nullptr;
  bool cursorTried = false;

  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zxdg_toplevel_decoration_v1* decoration = nullptr;

  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;

  // Children go before what they were made from: the decoration before its toplevel, the toplevel
  // before the xdg_surface, that before the wl_surface, and the shell's base after them all, as
  // xdg-shell treats another order as a protocol error.
  ~Objects() {
    if (state) xkb_state_unref(state);
    if (keymap) xkb_keymap_unref(keymap);
    if (xkb) xkb_context_unref(xkb);
    if (cursorSurface) wl_surface_destroy(cursorSurface);
    if (cursorTheme) wl_cursor_theme_destroy(cursorTheme);
    if (pointer) wl_pointer_destroy(pointer);
    if (shm) wl_shm_destroy(shm);
    if (decoration) zxdg_toplevel_decoration_v1_destroy(decoration);
    if (toplevel) xdg_toplevel_destroy(toplevel);
    if (xdgSurface) xdg_surface_destroy(xdgSurface);
    if (surface) wl_surface_destroy(surface);
    if (keyboard) wl_keyboard_destroy(keyboard);
    if (seat) wl_seat_destroy(seat);
    for (Output& o : outputs) wl_output_destroy(o.output);
    if (decorations) zxdg_decoration_manager_v1_destroy(decorations);
    if (wmBase) xdg_wm_base_destroy(wmBase);
    if (compositor) wl_compositor_destroy(compositor);
    if (registry) wl_registry_destroy(registry);
  }

  // ---- the compositor's globals ----

  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    // The first global of each kind is bound and later ones are ignored, except screens, which are
    // gathered up to the limit. Versions are capped so that no event arrives for which the
    // listeners have no slot.
    auto* o = static_cast<Objects*>(data);
    const auto is = [interface](const wl_interface& i) {
      return std::strcmp(interface, i.name) == 0;
    };
    if (is(wl_compositor_interface) && !o->compositor) {
      // Version 4 damages in buffer pixels.
      o->compositorVersion = std::min(version, 4u);
      o->compositor = static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, o->compositorVersion));
    } else if (is(wl_shm_interface) && !o->shm) {
      o->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (is(xdg_wm_base_interface) && !o->wmBase) {
      o->wmBase =
          static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
      static const xdg_wm_base_listener kListener = {
          [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};
      xdg_wm_base_add_listener(o->wmBase, &kListener, o);
    } else if (is(zxdg_decoration_manager_v1_interface) && !o->decorations) {
      o->decorations = static_cast<zxdg_decoration_manager_v1*>(
          wl_registry_bind(registry, name, &zxdg_decoration_manager_v1_interface, 1));
    } else if (is(wl_seat_interface) && !o->seat) {
      // Version 4 tells the key repeat.
      o->seat = static_cast<wl_seat*>(
          wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
      static const wl_seat_listener kListener = {&Objects::seatCapabilities,
                                                 [](void*, wl_seat*, const char*) {}};
      wl_seat_add_listener(o->seat, &kListener, o);
    } else if (is(wl_output_interface) && version >= 2 && o->outputs.size() < kOutputLimit) {
      Output out;
      out.name = name;
      out.output =
          static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
      o->outputs.push_back(out);
      static const wl_output_listener kListener = {
          [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
             std::int32_t, const char*, const char*, std::int32_t) {},
          &Objects::outputMode,
          [](void*, wl_output*) {},
          &Objects::outputScale,
          [](void*, wl_output*, const char*) {},
          [](void*, wl_output*, const char*) {},
      };
      wl_output_add_listener(out.output, &kListener, o);
    }
  }

  // Of the globals that go away, just screens are followed. Losing one can lower the scale, so it
  // is worked out again once the entry is gone.
  static void globalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* o = static_cast<Objects*>(data);
    for (auto it = o->outputs.begin(); it != o->outputs.end(); ++it) {
      if (it->name != name) continue;
      wl_output_destroy(it->output);
      o->outputs.erase(it);
      o->window->scaleChanged();
      return;
    }
  }

  Output* outputOf(wl_output* output) {
    for (Output& out : outputs)
      if (out.output == output) return &out;
    return nullptr;
  }

  static void outputMode(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                         std::int32_t height, std::int32_t refresh) {
    Output* out = static_cast<Objects*>(data)->outputOf(output);
    // A screen may list several modes; just the current one gives size and rate.
    if (!out || !(flags & WL_OUTPUT_MODE_CURRENT)) return;
    out->width = std::max(width, 0);
    out->height = std::max(height, 0);
    out->refreshMilliHz = std::max(refresh, 0);
  }

  static void outputScale(void* data, wl_output* output, std::int32_t factor) {
    auto* o = static_cast<Objects*>(data);
    // Kept at 1 or more because screenArea() divides by it.
    if (Output* out = o->outputOf(output)) out->scale = std::clamp(factor, 1, 8);
    o->window->scaleChanged();
  }

  // ---- the surface and its toplevel ----

  static void surfaceEnter(void* data, wl_surface*, wl_output* output) {
    auto* o = static_cast<Objects*>(data);
    if (Output* out = o->outputOf(output)) out->entered = true;
    o->window->scaleChanged();
  }

  static void surfaceLeave(void* data, wl_surface*, wl_output* output) {
    auto* o = static_cast<Objects*>(data);
    if (Output* out = o->outputOf(output)) out->entered = false;
    o->window->scaleChanged();
  }

  // Ends a configure sequence: toplevelConfigure() has stored the wished size and states before
  // this, and configured() now applies them together. The acknowledgement has to precede the
  // commit that answers it.
  static void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* o = static_cast<Objects*>(data);
    xdg_surface_ack_configure(surface, serial);
    o->window->configured();
  }

  static void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                                wl_array* states) {
    WaylandWindow* w = static_cast<Objects*>(data)->window;
    w->pendingW_ = std::max(width, 0);
    w->pendingH_ = std::max(height, 0);
    // Each event lists every state in effect, so one that is not named has ended.
    w->pendingFullscreen_ = w->pendingMaximized_ = false;
    const std::size_t count = states ? states->size / sizeof(std::uint32_t) : 0;
    const auto* state = states ? static_cast<const std::uint32_t*>(states->data) : nullptr;
    for (std::size_t i = 0; i < count; ++i) {
      if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) w->pendingFullscreen_ = true;
      if (state[i] == XDG_TOPLEVEL_STATE_MAXIMIZED) w->pendingMaximized_ = true;
    }
  }

  static void toplevelClose(void* data, xdg_toplevel*) {
    static_cast<Objects*>(data)->window->events_.close();
  }

  // ---- the keyboard ----

  static void seatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    // Capabilities can change while the window is open, so the keyboard and the pointer are made
    // and dropped to match.
    auto* o = static_cast<Objects*>(data);
    const bool has = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (has && !o->keyboard) {
      o->keyboard = wl_seat_get_keyboard(seat);
      static const wl_keyboard_listener kListener = {
          &Objects::keymapGiven, &Objects::keyboardEnter, &Objects::keyboardLeave,
          &Objects::key,         &Objects::modifiers,     &Objects::repeatInfo,
      };
      wl_keyboard_add_listener(o->keyboard, &kListener, o);
    } else if (!has && o->keyboard) {
      wl_keyboard_destroy(o->keyboard);
      o->keyboard = nullptr;
      // No release will come from a keyboard that is gone, so its repeating key is stopped here.
      o->window->repeatCode_ = 0;
    }
    // The pointer only so that the desktop's arrow shows over the window: the programs read
    // no mouse.
    const bool pointing = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (pointing && !o->pointer) {
      o->pointer = wl_seat_get_pointer(seat);
      // Every slot is filled, since libwayland aborts on an event whose handler is null.
      static const wl_pointer_listener kListener = {
          &Objects::pointerEnter,
          [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
          [](void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
          [](void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
          [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
          [](void*, wl_pointer*) {},
          [](void*, wl_pointer*, std::uint32_t) {},
          [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
          [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
          [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
      };
      wl_pointer_add_listener(o->pointer, &kListener, o);
    } else if (!pointing && o->pointer) {
      wl_pointer_destroy(o->pointer);
      o->pointer = nullptr;
    }
  }

  // The theme is tried once, even if that fails. The cursor itself has to be set again at each
  // entry, with that entry's serial, because the protocol leaves the pointer's image undefined on
  // entering.
  static void pointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface*,
                           wl_fixed_t, wl_fixed_t) {
    auto* o = static_cast<Objects*>(data);
    if (!o->cursorTried) {
      o->cursorTried = true;
      o->cursorTheme = wl_cursor_theme_load(nullptr, cursorSize(), o->shm);
      wl_cursor* cursor =
          o->cursorTheme ? wl_cursor_theme_get_cursor(o->cursorTheme, "left_ptr") : nullptr;
      if (cursor && cursor->image_count > 0) {
        o->arrow = cursor->images[0];
        o->cursorSurface = wl_compositor_create_surface(o->compositor);
        wl_surface_attach(o->cursorSurface, wl_cursor_image_get_buffer(o->arrow), 0, 0);
        wl_surface_damage(o->cursorSurface, 0, 0, static_cast<std::int32_t>(o->arrow->width),
                          static_cast<std::int32_t>(o->arrow->height));
        wl_surface_commit(o->cursorSurface);
      }
    }
    // Without a theme the compositor shows what it likes.
    if (o->arrow) {
      wl_pointer_set_cursor(pointer, serial, o->cursorSurface,
                            static_cast<std::int32_t>(o->arrow->hotspot_x),
                            static_cast<std::int32_t>(o->arrow->hotspot_y));
    }
  }

  // The descriptor is ours to close on every path. A keymap that cannot be read or compiled leaves
  // the previous one in force, as the new keymap and state are complete before the old are let go.
  static void keymapGiven(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                          std::uint32_t size) {
    auto* o = static_cast<Objects*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0 || size > kKeymapLimit) {
      close(fd);
      return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    // The compositor's text ends in a NUL within `size`, or is cut there.
    const char* chars = static_cast<const char*>(text);
    xkb_keymap* keymap =
        xkb_keymap_new_from_buffer(o->xkb, chars, strnlen(chars, size), XKB_KEYMAP_FORMAT_TEXT_V1,
                                   XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    xkb_state* state = keymap ? xkb_state_new(keymap) : nullptr;
    if (!state) {
      if (keymap) xkb_keymap_unref(keymap);
      return;
    }
    if (o->state) xkb_state_unref(o->state);
    if (o->keymap) xkb_keymap_unref(o->keymap);
    o->keymap = keymap;
    o->state = state;
  }

  static void keyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}

  // Keys let go while another window has the focus are not reported here, so the repeat and the
  // Alt keys are cleared, or they would seem held on return.
  static void keyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
    WaylandWindow* w = static_cast<Objects*>(data)->window;
    w->repeatCode_ = 0;
    w->leftAltDown_ = w->rightAltDown_ = false;
  }

  // A release is passed on even without a keymap, while a press needs one to be given a meaning.
  // Alt is tracked by input code because the keymap's Alt modifier does not tell which side is
  // held.
  static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t code,
                  std::uint32_t state) {
    auto* o = static_cast<Objects*>(data);
    WaylandWindow* w = o->window;
    const bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    if (code == 56) w->leftAltDown_ = down;  // the left and right Alt keys' input codes
    if (code == 100) w->rightAltDown_ = down;
    if (!down) {
      if (code == w->repeatCode_) w->repeatCode_ = 0;
      w->events_.keyUp(scancodeOfInputCode(code));
      return;
    }
    if (!o->state) return;
    // A new press ends the earlier repeat even when the new key does not repeat itself, as with
    // Shift on the usual keymaps.
    w->repeatCode_ = 0;
    if (w->repeatRate_ > 0 && xkb_keymap_key_repeats(o->keymap, code + 8)) {
      w->repeatCode_ = code;
      w->nextRepeat_ = Clock::now() + w->repeatDelay_;
    }
    w->keyPressed(code, false);
  }

  static void modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                        std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    auto* o = static_cast<Objects*>(data);
    // The compositor's masks are the sole source of the modifier state; key() does not feed
    // presses into it, which would mix two accounts of the same keys. `group` is the layout in
    // use.
    if (o->state) xkb_state_update_mask(o->state, depressed, latched, locked, 0, 0, group);
  }

  static void repeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
    WaylandWindow* w = static_cast<Objects*>(data)->window;
    // A rate of 0 turns repeating off. The upper bound keeps the interval in pump() at 1000
    // microseconds or more, and stopping the running key at 0 keeps pump() from dividing by it.
    w->repeatRate_ = std::clamp(rate, 0, 1000);
    w->repeatDelay_ = std::chrono::milliseconds(std::clamp(delay, 0, 10000));
    if (w->repeatRate_ == 0) w->repeatCode_ = 0;
  }
};

WaylandWindow::WaylandWindow(Events& events, std::function<void()> contentsLost)
    : events_(events), contentsLost_(std::move(contentsLost)), o_(std::make_unique<Objects>()) {
  o_->window = this;
}

// The protocol objects go while the connection still stands. The presenter from show() has to be
// destroyed before the window: it asks the window for its size, and its destructor still uses the
// display.
WaylandWindow::~WaylandWindow() {
  o_.reset();
  if (display_) wl_display_disconnect(display_);
}

// Dispatches the default queue until `done` holds, the limit passes, a stop signal comes or the
// connection fails; true means that `done` held.
bool WaylandWindow::dispatchUntil(const std::function<bool()>& done) {
  const auto until = Clock::now() + kAnswerLimit;
  while (!done()) {
    if (pc::caughtStopSignal() != 0) return false;
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    // Asked again because the dispatch just above may have brought the answer, and sleeping then
    // would wait for nothing.
    if (done() || left.count() <= 0 || (wl_display_flush(display_) < 0 && errno != EAGAIN)) {
      wl_display_cancel_read(display_);
      return done();
    }
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {pc::stopSignalWakeFd(), POLLIN, 0}};
    if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(left.count())) > 0 &&
        (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
      if (wl_display_read_events(display_) < 0) return false;
    } else {
      wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0) return false;
  }
  return true;
}

// Like wl_display_roundtrip(), but bounded by dispatchUntil()'s limit and ended by stop signals.
// The callback writes into a local variable, so an unanswered one is destroyed before returning;
// an answered one was destroyed in its handler.
bool WaylandWindow::roundtrip() {
  bool answered = false;
  wl_callback* sync = wl_display_sync(display_);
  static const wl_callback_listener kDone = {[](void* data, wl_callback* callback, std::uint32_t) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
  }};
  wl_callback_add_listener(sync, &kDone, &answered);
  dispatchUntil([&answered] { return answered; });
  if (!answered) wl_callback_destroy(sync);
  return answered;
}

// Asked after a failed wait. The order matters: a stop or a broken connection also ends the wait
// early, and reporting 5 s without an answer would then be false.
std::string WaylandWindow::noAnswer() const {
  if (pc::caughtStopSignal() != 0) return "stopped while waiting for the Wayland compositor";
  if (wl_display_get_error(display_) != 0)
    return "the connection to the Wayland compositor was lost";
  return "the Wayland compositor did not answer within " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kAnswerLimit).count()) +
         " s";
}

std::unique_ptr<WaylandWindow> WaylandWindow::connect(Events& events,
                                                      std::function<void()> contentsLost,
                                                      std::string& error) {
  std::unique_ptr<WaylandWindow> w(new WaylandWindow(events, std::move(contentsLost)));
  w->display_ = wl_display_connect(nullptr);
  if (!w->display_) {
    error = std::string("cannot connect to the Wayland compositor (") + std::strerror(errno) + ")";
    return nullptr;
  }
  Objects& o = *w->o_;
  o.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  o.registry = wl_display_get_registry(w->display_);
  static const wl_registry_listener kRegistry = {&Objects::global, &Objects::globalRemove};
  wl_registry_add_listener(o.registry, &kRegistry, &o);
  // The globals, then what the screens and the seat say of themselves.
  if (!w->roundtrip() || !w->roundtrip()) {
    error = w->noAnswer();
    return nullptr;
  }
  const char* missing = !o.compositor ? "wl_compositor"
                        : !o.shm      ? "wl_shm"
                        : !o.wmBase   ? "xdg_wm_base"
                                      : nullptr;
  if (missing) {
    error = std::string("the Wayland compositor offers no ") + missing;
    return nullptr;
  }
  if (!o.xkb) {
    error = "cannot start the keyboard's keymap";
    return nullptr;
  }
  return w;
}

// The first screen with a known mode, in logical pixels: 3840 x 2160 at scale 2 gives 1920 x 1080.
// The origin is 0, 0, as the position a screen reports is not kept.
std::optional<Rect> WaylandWindow::screenArea() const {
  for (const Output& out : o_->outputs)
    if (out.width > 0 && out.height > 0)
      return Rect{0, 0, out.width / out.scale, out.height / out.scale};
  return std::nullopt;
}

// Rounded to whole hertz: 59940 mHz gives (59940 + 500) / 1000 = 60. Zero means no screen told a
// rate.
int WaylandWindow::refreshRate() const {
  for (const Output& out : o_->outputs)
    if (out.refreshMilliHz > 0) return (out.refreshMilliHz + 500) / 1000;
  return 0;
}

// To be called once, after connect(). The role, title and wishes are set first, then a commit
// without a buffer asks the compositor for its first configure, and the presenter is made after
// that has come.
std::unique_ptr<Presenter> WaylandWindow::show(const std::string& title, const std::string& appId,
                                               int width, int height, bool fullscreen,
                                               bool squarePixels, std::string& error) {
  Objects& o = *o_;
  // The wished size stands until a configure names another; configured() falls back on it when the
  // compositor leaves the size open.
  windowedW_ = width_ = width;
  windowedH_ = height_ = height;
  o.surface = wl_compositor_create_surface(o.compositor);
  static const wl_surface_listener kSurface = {&Objects::surfaceEnter, &Objects::surfaceLeave};
  wl_surface_add_listener(o.surface, &kSurface, &o);
  o.xdgSurface = xdg_wm_base_get_xdg_surface(o.wmBase, o.surface);
  static const xdg_surface_listener kXdgSurface = {&Objects::surfaceConfigure};
  xdg_surface_add_listener(o.xdgSurface, &kXdgSurface, &o);
  o.toplevel = xdg_surface_get_toplevel(o.xdgSurface);
  static const xdg_toplevel_listener kToplevel = {
      &Objects::toplevelConfigure, &Objects::toplevelClose,
      [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
      [](void*, xdg_toplevel*, wl_array*) {}};
  xdg_toplevel_add_listener(o.toplevel, &kToplevel, &o);
  xdg_toplevel_set_title(o.toplevel, title.c_str());
  xdg_toplevel_set_app_id(o.toplevel, appId.c_str());
  xdg_toplevel_set_min_size(o.toplevel, kBaseWidth / 2, kBaseHeight / 2);
  // The compositor's frame where it draws them; without (weston offers none) the window has
  // no frame, and is closed with its keys or the desktop's.
  if (o.decorations) {
    o.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(o.decorations, o.toplevel);
    zxdg_toplevel_decoration_v1_set_mode(o.decoration,
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  if (fullscreen) xdg_toplevel_set_fullscreen(o.toplevel, nullptr);
  wl_surface_commit(o.surface);
  // The first configure comes before the first buffer may be attached.
  if (!dispatchUntil([this] { return configuredOnce_; })) {
    error = noAnswer();
    return nullptr;
  }
  std::unique_ptr<Presenter> presenter = WaylandPresenter::createOwn(
      display_, o.surface, [this](int& w, int& h) { pixelSize(w, h); }, squarePixels);
  if (!presenter) {
    error = std::string("cannot draw into the window (") + SDL_GetError() + ")";
    return nullptr;
  }
  // Until now configured() and scaleChanged() kept quiet about lost contents, as there was no
  // presenter to redraw with.
  shown_ = true;
  return presenter;
}

// Sizes are kept in logical pixels and buffers are larger by the scale: 960 x 600 at scale 2 is
// drawn as 1920 x 1200.
void WaylandWindow::pixelSize(int& w, int& h) const {
  w = width_ * bufferScale_;
  h = height_ * bufferScale_;
}

// Applies the stored configure. The size outside full screen and maximized is remembered apart: a
// 960 x 600 window sent to 1920 x 1080 full screen keeps 960 x 600, and returns to it when the
// compositor later sends 0 x 0.
void WaylandWindow::configured() {
  configuredOnce_ = true;
  fullscreen_ = pendingFullscreen_;
  maximized_ = pendingMaximized_;
  // A size of 0 leaves it to the window: its own size outside full screen.
  int w = pendingW_ > 0 ? pendingW_ : windowedW_;
  int h = pendingH_ > 0 ? pendingH_ : windowedH_;
  // An 8K screen's size at most: the buffers' memory stays bounded whatever is asked.
  w = std::clamp(w, 1, kLargestSide);
  h = std::clamp(h, 1, kLargestSide);
  if (!fullscreen_ && !maximized_) {
    windowedW_ = w;
    windowedH_ = h;
  }
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  if (shown_ && contentsLost_) contentsLost_();
}

// Takes the largest scale of the screens the surface is on, or 1 when it is on none: across
// screens of scale 1 and 2 it draws at 2, and the compositor shrinks the picture on the first.
void WaylandWindow::scaleChanged() {
  int scale = 1;
  for (const Output& out : o_->outputs)
    if (out.entered) scale = std::max(scale, out.scale);
  // Screens can tell their scale before show() has made the surface; the scale in use then stays
  // as it is, and a later enter event decides.
  if (scale == bufferScale_ || !o_->surface) return;
  bufferScale_ = scale;
  // With the next commit, which brings a buffer of the new size.
  wl_surface_set_buffer_scale(o_->surface, scale);
  if (shown_ && contentsLost_) contentsLost_();
}

// The key goes out before its text. Callers make sure a keymap state exists: key() returns without
// one and repeatDue() is false. Both Alt keys held count as the left.
void WaylandWindow::keyPressed(std::uint32_t code, bool repeat) {
  const KeyPress press = keyPressOf(o_->state, code, rightAltDown_ && !leftAltDown_);
  events_.keyDown(press.key, repeat);
  if (!press.text.empty()) events_.text(press.text.c_str());
}

bool WaylandWindow::repeatDue() const {
  return repeatCode_ != 0 && o_->state && Clock::now() >= nextRepeat_;
}

// Handles what is at hand without sleeping and tells whether anything happened. A successful
// prepare is matched by a read or a cancel.
bool WaylandWindow::pump() {
  bool any = false;
  const int handled = wl_display_dispatch_pending(display_);
  if (handled > 0) any = true;
  if (handled < 0) return true;  // lost: the host sees it at once
  // What came meanwhile, without waiting.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return true;
    any = true;
  }
  wl_display_flush(display_);
  pollfd connection{wl_display_get_fd(display_), POLLIN, 0};
  if (::poll(&connection, 1, 0) > 0) {
    if (wl_display_read_events(display_) < 0) return true;
    if (wl_display_dispatch_pending(display_) > 0) any = true;
  } else {
    wl_display_cancel_read(display_);
  }
  // Comes after the dispatch, so that a release that has just arrived stops the key before it
  // types once more. At 25 repeats a second the next is due 40,000 microseconds from now.
  if (repeatDue()) {
    // One repeat per due time; a late wake-up does not type a burst.
    nextRepeat_ = Clock::now() + std::chrono::microseconds(1000000 / repeatRate_);
    keyPressed(repeatCode_, true);
    any = true;
  }
  return any;
}

// Sleeps until events, a stop signal, the end of the time or the next key repeat, then pumps. Zero
// does not sleep, and a negative time sets no limit.
void WaylandWindow::wait(double seconds) {
  if (seconds == 0) return;
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return;
  }
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display_);
    return;
  }
  // Anything above 1e6 seconds counts as no limit, since the milliseconds have to fit poll()'s
  // int.
  double limit = seconds < 0 || seconds > 1e6 ? -1 : seconds;
  if (repeatCode_ != 0) {
    const double untilRepeat =
        std::max(0.0, std::chrono::duration<double>(nextRepeat_ - Clock::now()).count());
    limit = limit < 0 ? untilRepeat : std::min(limit, untilRepeat);
  }
  // Rounded up, so that 16.2 ms sleeps 17: rounding down would wake before a repeat is due and go
  // round with nothing to do.
  const int ms = limit < 0 ? -1 : static_cast<int>(std::ceil(limit * 1000));
  pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {pc::stopSignalWakeFd(), POLLIN, 0}};
  const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, ms);
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(display_) < 0) return;
  } else {
    wl_display_cancel_read(display_);
  }
  pump();
}

// Needs the toplevel, so show() has to come first, as for setFullscreen(). The flush sends the
// request now instead of at the next pump().
void WaylandWindow::setTitle(const std::string& title) {
  xdg_toplevel_set_title(o_->toplevel, title.c_str());
  wl_display_flush(display_);
}

// Just asks; fullscreen_ changes in configured() when the compositor answers, and it may decline.
void WaylandWindow::setFullscreen(bool on) {
  if (on) {
    xdg_toplevel_set_fullscreen(o_->toplevel, nullptr);
  } else {
    xdg_toplevel_unset_fullscreen(o_->toplevel);
  }
  wl_display_flush(display_);
}

// A normal window takes the size at once, without waiting for a configure, while a full-screen one
// merely remembers it for its return.
void WaylandWindow::resize(int width, int height) {
  windowedW_ = width;
  windowedH_ = height;
  if (maximized_) {
    // The size is taken when the compositor restores the window.
    xdg_toplevel_unset_maximized(o_->toplevel);
    wl_display_flush(display_);
    return;
  }
  if (fullscreen_) return;
  width_ = width;
  height_ = height;
  if (contentsLost_) contentsLost_();
}

// A commit with a null buffer takes the surface off the screen, while the protocol objects remain
// until the window is destroyed.
void WaylandWindow::hide() {
  wl_surface_attach(o_->surface, nullptr, 0, 0);
  wl_surface_commit(o_->surface);
  wl_display_flush(display_);
}

}  // namespace platform::window
