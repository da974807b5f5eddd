#pragma once
// The processor's way to the screen on Wayland. There SDL has no window surface of its own
// and would draw one through OpenGL (with a processor-drawn OpenGL, a large library and a
// pool of threads); instead the composed pixels go to the compositor in shared-memory
// buffers attached to the window's Wayland surface, as a native client without a graphics
// card draws.
#include <SDL.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/window/surface_presenter.h"

struct wl_buffer;
struct wl_callback;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;

namespace platform::window {

// Whether `window` is shown by a Wayland compositor.
bool onWayland(SDL_Window* window);

class WaylandPresenter final : public SurfacePresenter {
 public:
  // Null when the window is no Wayland one or the compositor offers no shared memory
  // (SDL_GetError says which).
  static std::unique_ptr<Presenter> create(SDL_Window* window, bool squarePixels);
  // For the host's own Wayland window: draws into `surface` at the size `pixelSize` gives, each
  // present after the compositor's frame callback for the one before. Null when the compositor
  // offers no shared memory (SDL_GetError says why).
  static std::unique_ptr<Presenter> createOwn(wl_display* display, wl_surface* surface,
                                              std::function<void(int&, int&)> pixelSize,
                                              bool squarePixels);
  ~WaylandPresenter() override;

  // Paced by frame callbacks: a present returns when the compositor is ready for the next.
  bool vsync() const override { return paced_; }

 private:
  // One buffer the compositor reads from; it is busy from its attach until it is released.
  struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    int w = 0, h = 0;
    bool busy = false;
    bool stale = true;             // holds nothing of the latest paints
    std::vector<SDL_Rect> behind;  // areas later paints changed elsewhere (when not stale)
  };

  WaylandPresenter(SDL_Window* window, bool squarePixels, std::function<void(int&, int&)> pixelSize)
      : SurfacePresenter(window, squarePixels), pixelSize_(std::move(pixelSize)) {}
  bool connect(wl_display* display, wl_surface* surface);
  // Waits (a short while at most) for the compositor's frame callback asked after the latest
  // commit; a window the compositor does not draw now (hidden) is not waited for.
  void awaitFrame();
  static void onFrame(void* data, wl_callback* callback, std::uint32_t time);
  bool beginPaint(Canvas& canvas) override;
  void endPaint(bool full, const std::vector<SDL_Rect>& rects) override;
  std::uint32_t mapColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) const override {
    return 0xFF000000u | r << 16 | g << 8 | b;
  }
  // A free buffer of w x h pixels (made when needed), or null when the compositor holds all.
  Buffer* freeBuffer(int w, int h);
  bool allocate(Buffer& buffer, int w, int h);
  static void release(Buffer& buffer);
  static void onRelease(void* data, wl_buffer* buffer);
  static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);

  wl_display* display_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_event_queue* queue_ = nullptr;  // the presenter's own events, apart from SDL's
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  // Three, so that one is free while the compositor holds the one shown and one on its way.
  std::array<Buffer, 3> buffers_;
  Buffer* painting_ = nullptr;  // during a paint
  Buffer* shown_ = nullptr;     // the latest attached

  std::function<void(int&, int&)> pixelSize_;  // the surface's size in pixels now
  bool paced_ = false;                         // commits wait for the frame callback
  wl_surface* frameSurface_ = nullptr;         // the surface on the presenter's queue
  wl_callback* frame_ = nullptr;               // asked after the latest commit, until done
  std::chrono::steady_clock::time_point frameAsked_;
};

}  // namespace platform::window
