#pragma once
// Shows the services' screen in the window. The base keeps what the window shows (which
// picture, which blink and cursor phase) and decides when a present is due; the two ways to
// the screen differ only in how they paint: a graphics card renderer scaling on the card
// (TexturePresenter), or the window's own pixels composed here (SurfacePresenter; on Wayland
// in the compositor's shared memory, WaylandPresenter).
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "pc/render.h"
#include "pc/screen.h"

namespace platform::window {

class Presenter {
 public:
  // The way to the screen `window` offers; null when there is none (SDL_GetError says why).
  static std::unique_ptr<Presenter> create(SDL_Window* window, bool squarePixels);

  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;
  virtual ~Presenter() = default;

  // Takes what changed on the services' screen (its change list) into the window's own copy
  // of it, to be shown at the next present; nothing of `screen` is kept.
  void take(const pc::Screen& screen);
  // Whether the window must be drawn again at `at` seconds after the start: the screen
  // changed, the window lost its contents, or a blink or cursor phase ended.
  bool due(double at);
  // Seconds from `at` until the picture changes by itself (blink or cursor), or an hour.
  double untilPhaseChange(double at);
  // Draws what changed since the previous present, as it looks at `at`, into the window.
  void present(double at);
  // Shows the window at once in black, before the program's first picture.
  void presentBlank();

  // The picture the latest present showed (empty before the first).
  const pc::Picture& shown() const { return picture_; }
  // The screen as a still picture, as the headless host's PNG shows it: blinking characters in
  // their visible phase, no cursor. False before the program's first picture.
  bool still(pc::Picture& out) const;

  // The window's contents are gone (exposed, resized): the next present draws everything.
  void contentsLost() { valid_ = false; }
  // The graphics device was reset and took its textures along.
  virtual void deviceReset() { valid_ = false; }
  // Presents wait for the display's vertical blank.
  virtual bool vsync() const { return false; }

 protected:
  Presenter(SDL_Window* window, bool squarePixels) : window_(window), squarePixels_(squarePixels) {}
  // Paints `picture` (possibly empty: the border only). `changed` holds the picture pixels
  // that differ from the previous paint, or everything when what the window shows is not
  // known. False when nothing could be drawn now (the display holds every buffer): the next
  // present draws everything.
  virtual bool paint(const pc::Picture& picture, const pc::Changes& changed) = 0;

  SDL_Window* const window_;
  const bool squarePixels_;

 private:
  // take() for a screen that reports everything changed, finding what did.
  void takeEverything(const pc::Screen& screen);
  // The text cells with blinking characters, one run per row (found again after changes).
  const std::vector<pc::Rect>& blinkRuns();
  // Whether the picture shows the cursor at `at`.
  bool cursorDrawn(double at) const;

  pc::Screen screen_;  // the window's copy of the services' screen
  bool haveScreen_ = false;
  pc::Changes pending_;       // changed since the previous present (screen units)
  pc::Picture picture_;       // what the window shows
  pc::Changes painted_;       // the picture pixels handed to paint(), reused
  bool valid_ = false;        // the window shows picture_
  bool shownBlink_ = true;    // blink phase of picture_
  bool shownCursor_ = false;  // picture_ shows the cursor, in the cell shownCursorCell_
  pc::Rect shownCursorCell_;
  bool blinkKnown_ = false;
  std::vector<pc::Rect> blinkRuns_;
};

}  // namespace platform::window
