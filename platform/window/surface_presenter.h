#pragma once
// The processor's way to the screen, for displays without a graphics accelerator: the
// window's own pixels, composed here and sent to the display only where they changed.
#include <SDL.h>

#include <array>
#include <vector>

#include "platform/window/presenter.h"
#include "platform/window/scaler.h"

namespace platform::window {

class SurfacePresenter final : public Presenter {
 public:
  // Null when the window has no surface to draw into.
  static std::unique_ptr<Presenter> create(SDL_Window* window, bool squarePixels);

 private:
  using Presenter::Presenter;
  void paint(const pc::Picture& picture, const pc::Changes& changed) override;

  Scaler scaler_;
  SDL_Surface* surface_ = nullptr;
  int surfaceW_ = 0, surfaceH_ = 0;
  int pictureW_ = 0, pictureH_ = 0;
  std::array<std::uint32_t, 16> shownColours_{};
  std::uint32_t shownBorder_ = 0;
  std::vector<SDL_Rect> rects_;
};

}  // namespace platform::window
