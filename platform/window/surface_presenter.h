#pragma once
// The processor's way to the screen, for displays without a graphics accelerator: the
// window's own pixels, composed here and sent to the display only where they changed. The
// pixels are the window's surface by default; a subclass may hand out others (the
// compositor's shared memory on Wayland).
#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window/presenter.h"
#include "platform/window/scaler.h"

namespace platform::window {

class SurfacePresenter : public Presenter {
 public:
  // Null when the window has no surface to draw into (SDL_GetError says why).
  static std::unique_ptr<Presenter> create(SDL_Window* window, bool squarePixels);

 protected:
  using Presenter::Presenter;

  // 32-bit pixels (0x00RRGGBB unless mapColour says otherwise) to compose into.
  struct Canvas {
    std::uint32_t* pixels = nullptr;
    std::size_t pitch = 0;  // pixels per row
    int w = 0, h = 0;
    bool fresh = false;  // the pixels do not hold what the previous paint left there
  };
  // The pixels to compose into now; false when there are none at the moment.
  virtual bool beginPaint(Canvas& canvas);
  // Sends what was composed: everything (`full`), the rectangles `rects`, or nothing.
  virtual void endPaint(bool full, const std::vector<SDL_Rect>& rects);
  virtual std::uint32_t mapColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;

 private:
  bool paint(const pc::Picture& picture, const pc::Changes& changed) final;

  Scaler scaler_;
  SDL_Surface* surface_ = nullptr;  // the window's surface during a paint
  SDL_Surface* shown_ = nullptr;    // the surface of the previous paint
  int canvasW_ = 0, canvasH_ = 0;
  int pictureW_ = 0, pictureH_ = 0;
  std::uint32_t shownBorder_ = 0;
  std::vector<SDL_Rect> rects_;
};

}  // namespace platform::window
