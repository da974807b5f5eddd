#pragma once
// Shows the services' screen in the window. The base keeps what the window shows (which
// picture, which blink and cursor phase) and decides when a present is due; the two ways to
// the screen differ only in how they paint: a graphics card renderer scaling on the card
// (TexturePresenter), or the window's own pixels composed here (SurfacePresenter).
#include <SDL.h>

#include <cstdint>
#include <memory>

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

  // Whether the window must be drawn again at `at` seconds after the start: the screen
  // changed, the window lost its contents, or a blink or cursor phase ended.
  bool due(const pc::Screen& screen, double at);
  // Seconds from `at` until the picture changes by itself (blink or cursor), or an hour.
  double untilPhaseChange(const pc::Screen& screen, double at);
  // Draws the screen as it looks at `at` into the window.
  void present(const pc::Screen& screen, double at);
  // Shows the window at once in black, before the program's first picture.
  void presentBlank();

  // The window's contents are gone (exposed, resized): the next present draws everything.
  void contentsLost() { valid_ = false; }
  // The graphics device was reset and took its textures along.
  virtual void deviceReset() { valid_ = false; }
  // Presents wait for the display's vertical blank.
  virtual bool vsync() const { return false; }

 protected:
  Presenter(SDL_Window* window, bool squarePixels) : window_(window), squarePixels_(squarePixels) {}
  // Paints `picture` (possibly empty: the border only). `full`: what the window shows is not
  // known, so every pixel is painted.
  virtual void paint(const pc::Picture& picture, bool full) = 0;

  SDL_Window* const window_;
  const bool squarePixels_;

 private:
  bool hasBlink(const pc::Screen& screen);

  pc::Picture picture_;
  // What the window shows now.
  bool valid_ = false;
  std::uint64_t shownVersion_ = 0;
  bool shownBlink_ = true, shownCursor_ = true, shownCursorShown_ = false;
  std::uint64_t blinkCheckedVersion_ = ~std::uint64_t{0};
  bool hasBlink_ = false;
};

}  // namespace platform::window
