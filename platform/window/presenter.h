#pragma once
// Shows the services' screen in the window. The base keeps what the window shows (its copy of
// the screen, the picture, the blink and cursor phase it is in) and redraws only what changed;
// the ways to the screen differ only in how they paint: a graphics card renderer scaling on the
// card (TexturePresenter), or the window's own pixels composed here (SurfacePresenter; on
// Wayland in the compositor's shared memory, WaylandPresenter). When to present is the host
// core's decision, not the presenter's.
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/live_host.h"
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

  // Draws `screen` in `phases` into the window: the areas in `changed` (what changed on it
  // since the previous present, or everything), the blinking characters when the blink phase
  // changed, the cursor cell when the cursor did. Nothing of `screen` is kept but a copy.
  void present(const pc::Screen& screen, const pc::Changes& changed, pc::Phases phases);
  // Shows the window at once in black, before the program's first picture.
  void presentBlank();

  // The picture the latest present showed (empty before the first).
  const pc::Picture& shown() const { return picture_; }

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
  // Copies the areas in `changed` of `screen` into the window's copy and notes them to be
  // drawn.
  void copyChanges(const pc::Screen& screen, const pc::Changes& changed);
  // copyChanges() when everything may have changed (a palette or DAC write, a clear): only
  // the rows that did are noted.
  void copyChangedRows(const pc::Screen& screen);
  // The text cells with blinking characters, one run per row (found again after changes).
  const std::vector<pc::Rect>& blinkRuns();

  pc::Screen screen_;  // the window's copy of the services' screen
  bool haveScreen_ = false;
  pc::Changes pending_;       // to be drawn at this present (screen units)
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
