#pragma once
// Shows the services' screen in the window. The base keeps its copy of the screen and what the
// window shows of it (a pc::ShownPicture) and redraws only what changed; the ways to the screen
// differ only in how they paint: a graphics card renderer scaling on the card
// (TexturePresenter), or the window's own pixels composed here (SurfacePresenter; on Wayland in
// the compositor's shared memory, WaylandPresenter). When to present is the host core's
// decision, not the presenter's.
#include <SDL2/SDL_video.h>

#include <memory>

#include "kit/live_host.h"
#include "kit/shown_picture.h"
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
  const pc::Picture& shown() const { return shown_.picture(); }

  // The window's contents are gone (exposed, resized): the next present draws everything.
  void contentsLost() { shown_.lost(); }
  // The graphics device was reset and took its textures along.
  virtual void deviceReset() { shown_.lost(); }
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

  pc::Screen screen_;  // the window's copy of the services' screen
  bool haveScreen_ = false;
  pc::ShownPicture shown_;  // what the window shows of screen_
};

}  // namespace platform::window
