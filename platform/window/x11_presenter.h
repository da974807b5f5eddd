#pragma once
// The processor's way to the screen on a local X server. SDL's own window surface waits for
// the server's answer after every update (so that the shared pixels are not drawn into while
// the server still reads them): a second wake-up for every picture. Here the composed pixels
// go to the server in shared memory over a connection of the presenter's own, and the server's
// note that it has read them waits in that connection until the next paint needs the pixels
// again, by which time it has long arrived.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window/surface_presenter.h"

namespace platform::window {

class X11Presenter final : public SurfacePresenter {
 public:
  // Null when the window is no X11 one, or the server shares no memory with this process (a
  // remote display, no MIT-SHM extension, no 32-bit true-colour visual); SDL_GetError says
  // which.
  static std::unique_ptr<Presenter> create(SDL_Window* window, bool squarePixels);
  ~X11Presenter() override;

 private:
  X11Presenter(SDL_Window* window, bool squarePixels);
  bool connect(const char* displayName, unsigned long window);
  bool beginPaint(Canvas& canvas) override;
  void endPaint(bool full, const std::vector<SDL_Rect>& rects) override;
  std::uint32_t mapColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) const override {
    return static_cast<std::uint32_t>(r) << 16 | g << 8 | b;
  }
  // Shared pixels of w x h; false (and none) when the server cannot attach them.
  bool allocate(int w, int h);
  void release();
  // Waits, if it must, until the server has read the pixels of the latest put.
  bool awaitRead();

  struct Connection;  // the presenter's own connection to the server and what it made there
  std::unique_ptr<Connection> x_;
  bool fresh_ = true;     // the pixels hold nothing of the latest paint
  bool reading_ = false;  // a put was sent whose completion has not been seen
};

}  // namespace platform::window
