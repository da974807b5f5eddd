#pragma once
// The window as a native Wayland client, without SDL's video: the host's own xdg-shell toplevel
// on the compositor's surface, its pixels in shared memory (WaylandPresenter), the keyboard
// through the compositor's keymap, and the compositor's own frame pacing. SDL on Wayland would
// make every window an OpenGL one, loading a processor-drawn OpenGL and its compiler for a
// window that is never drawn through it.
//
// Everything happens on the calling thread: the connection is read only in pump() and wait()
// (and by the presenter while it waits for the compositor's next frame).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/events.h"
#include "platform/window/layout.h"
#include "platform/window/presenter.h"

struct wl_display;

namespace platform::window {

class WaylandWindow {
 public:
  // Connects to the compositor the environment names (WAYLAND_DISPLAY) and learns what it
  // offers; null, with `error` (one line), when there is none or it lacks what a window needs.
  // Keys go to `events`, and `contentsLost` is called when the window must be drawn again.
  static std::unique_ptr<WaylandWindow> connect(Events& events, std::function<void()> contentsLost,
                                                std::string& error);
  ~WaylandWindow();
  WaylandWindow(const WaylandWindow&) = delete;
  WaylandWindow& operator=(const WaylandWindow&) = delete;

  // The logical size of the compositor's first screen, once it said it.
  std::optional<Rect> screenArea() const;
  // The refresh rate of the first screen in Hz; 0 when unknown.
  int refreshRate() const;

  // Shows the window titled `title` (and known to the desktop as `appId`) at `width` x
  // `height`, or full screen, and returns what draws into it (to be destroyed before the
  // window); null, with `error`, when it cannot.
  std::unique_ptr<Presenter> show(const std::string& title, const std::string& appId, int width,
                                  int height, bool fullscreen, bool squarePixels,
                                  std::string& error);

  // Handles every event that waits (and a key's repeat that is due); false when there was none.
  bool pump();
  // Sleeps until an event arrives, a key repeats, a stop signal comes or `seconds` passed
  // (negative: no limit), then handles what arrived.
  void wait(double seconds);

  void setTitle(const std::string& title);
  void setFullscreen(bool on);
  // The window's size outside full screen, in logical pixels; a maximised window is restored.
  void resize(int width, int height);
  // Takes the window off the screen at once (at the close, while the tone ends).
  void hide();

  wl_display* display() const { return display_; }

 private:
  struct Objects;  // the protocol objects and their listeners' state
  using Clock = std::chrono::steady_clock;

  WaylandWindow(Events& events, std::function<void()> contentsLost);
  // Handles the compositor's events until `done` holds; false when the compositor is lost,
  // does not answer within a few seconds, or a stop signal comes.
  bool dispatchUntil(const std::function<bool()>& done);
  // Waits for the compositor to have handled every request so far, as dispatchUntil().
  bool roundtrip();
  // What became of a wait that did not end well, in one line.
  std::string noAnswer() const;
  // The surface's buffer size in pixels: its logical size times the screens' scale.
  void pixelSize(int& w, int& h) const;
  // Applies a configure the compositor asked for (after its acknowledgement).
  void configured();
  void keyPressed(std::uint32_t code, bool repeat);
  void scaleChanged();
  bool repeatDue() const;

  Events& events_;
  std::function<void()> contentsLost_;
  wl_display* display_ = nullptr;
  std::unique_ptr<Objects> o_;
  bool shown_ = false;  // the presenter draws: a new size or scale is drawn anew

  int width_ = kBaseWidth, height_ = kBaseHeight;         // logical size now
  int windowedW_ = kBaseWidth, windowedH_ = kBaseHeight;  // outside full screen
  int pendingW_ = 0, pendingH_ = 0;                       // from the latest toplevel configure
  bool pendingFullscreen_ = false, pendingMaximized_ = false;
  bool fullscreen_ = false, maximized_ = false;
  bool configuredOnce_ = false;
  int bufferScale_ = 1;

  // Key repeat as the compositor says: after `repeatDelay_`, `repeatRate_` times a second.
  int repeatRate_ = 25;
  std::chrono::milliseconds repeatDelay_{600};
  std::uint32_t repeatCode_ = 0;  // the key repeating, 0 for none
  Clock::time_point nextRepeat_;
  bool rightAltDown_ = false, leftAltDown_ = false;
};

}  // namespace platform::window
