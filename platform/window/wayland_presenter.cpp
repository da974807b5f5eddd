/*
 * Shows composed pixels by handing the compositor shared-memory buffers attached to a surface that
 * the caller owns. connect() sets up a private event queue, binds wl_shm and makes the first
 * buffer. After that a paint is a pair: beginPaint() picks a buffer the compositor has let go of
 * and copies in what it missed, and endPaint() attaches it, reports the damage and commits. busy
 * follows attach and release, while stale and behind record how far a buffer lags the one in
 * shown_. With paced_ set, a frame callback asked at one commit holds back the next paint.
 */
#include "platform/window/wayland_presenter.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "kit/stop_signals.h"

namespace platform::window {

namespace {

// Beyond this many areas a buffer behind the one shown is brought up to date as a whole.
constexpr std::size_t kBehindLimit = 64;

// How long a present waits for the compositor's frame callback: a few frames. A compositor
// that takes longer does not draw the window now (it is hidden or on no screen), and the
// picture is sent without waiting until it draws again.
constexpr std::chrono::milliseconds kFrameWait{50};

}  // namespace

bool onWayland(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND;
}

std::unique_ptr<Presenter> WaylandPresenter::create(SDL_Window* window, bool squarePixels) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
    SDL_SetError("the window is not shown by a Wayland compositor");
    return nullptr;
  }
  // The size is asked of SDL at each paint, so a resize needs no message to the presenter. paced_
  // stays false here, so no frame callback is requested for SDL's window.
  std::unique_ptr<WaylandPresenter> presenter(new WaylandPresenter(
      window, squarePixels,
      [window](int& w, int& h) { SDL_GetWindowSizeInPixels(window, &w, &h); }));
  if (!presenter->connect(info.info.wl.display, info.info.wl.surface)) return nullptr;
  // SDL made the window an OpenGL one and loaded OpenGL for it (a processor-drawn OpenGL
  // without a graphics card: a large library); nothing of it is used here.
  SDL_GL_UnloadLibrary();
  return presenter;
}

std::unique_ptr<Presenter> WaylandPresenter::createOwn(wl_display* display, wl_surface* surface,
                                                       std::function<void(int&, int&)> pixelSize,
                                                       bool squarePixels) {
  std::unique_ptr<WaylandPresenter> presenter(
      new WaylandPresenter(nullptr, squarePixels, std::move(pixelSize)));
  // Set before connect(), which makes the surface wrapper for frame callbacks only when pacing is
  // on; set later, frameSurface_ would be null in endPaint().
  presenter->paced_ = true;
  if (!presenter->connect(display, surface)) return nullptr;
  return presenter;
}

bool WaylandPresenter::connect(wl_display* display, wl_surface* surface) {
  display_ = display;
  surface_ = surface;
  // The presenter's objects get a queue of their own: their events are handled here, never
  // in SDL's dispatch, and SDL's never here.
  queue_ = wl_display_create_queue(display);
  // The wrapper carries the queue, so the registry is born on it, and wl_shm, the pools and the
  // buffers made from it inherit it in turn. Moving the registry after its creation could let
  // another dispatch take its first events.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  if (!queue_ || !wrapper) {
    if (wrapper) wl_proxy_wrapper_destroy(wrapper);
    SDL_SetError("cannot make a Wayland event queue for the window");
    return false;
  }
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
  registry_ = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  if (paced_) {
    // The frame callbacks come on the presenter's queue as well.
    frameSurface_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface));
    if (!frameSurface_) {
      SDL_SetError("cannot make a Wayland event queue for the window");
      return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(frameSurface_), queue_);
  }
  static const wl_registry_listener kListener = {
      &WaylandPresenter::onGlobal,
      [](void*, wl_registry*, std::uint32_t) {},
  };
  wl_registry_add_listener(registry_, &kListener, this);
  if (wl_display_roundtrip_queue(display, queue_) < 0) {
    SDL_SetError("the Wayland compositor did not answer");
    return false;
  }
  if (!shm_) {
    SDL_SetError("the Wayland compositor offers no shared memory for pixels (wl_shm)");
    return false;
  }
  // The first buffer now, so that a failure to make shared memory is told at the start.
  int w = 0, h = 0;
  pixelSize_(w, h);
  return allocate(buffers_[0], std::max(w, 1), std::max(h, 1));
}

void WaylandPresenter::onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                const char* interface, std::uint32_t /*version*/) {
  auto* self = static_cast<WaylandPresenter*>(data);
  if (!self->shm_ && std::strcmp(interface, wl_shm_interface.name) == 0)
    self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

// Proxies go before the queue they deliver to. The display and the surface belong to the caller
// and stay; the flush sends the destroy requests out.
WaylandPresenter::~WaylandPresenter() {
  if (frame_) wl_callback_destroy(frame_);
  if (frameSurface_) wl_proxy_wrapper_destroy(frameSurface_);
  for (Buffer& buffer : buffers_) release(buffer);
  if (shm_) wl_shm_destroy(shm_);
  if (registry_) wl_registry_destroy(registry_);
  if (queue_) wl_event_queue_destroy(queue_);
  wl_display_flush(display_);
}

// The pixels stay as they are: a released buffer still holds its last picture, which lets
// beginPaint() bring it up to date with a few small copies.
void WaylandPresenter::onRelease(void* data, wl_buffer* /*buffer*/) {
  static_cast<Buffer*>(data)->busy = false;
}

// Replaces whatever `buffer` held with a zeroed mapping marked stale. On failure the slot is left
// empty, since release() ran first, and SDL's error tells why.
bool WaylandPresenter::allocate(Buffer& buffer, int w, int h) {
  release(buffer);
  // Widened before multiplying, and limited because the protocol's pool size is a signed 32-bit
  // number: 1920 x 1080 needs 8,294,400 bytes, while 24576 x 24576 needs 2,415,919,104 and is
  // refused.
  const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
  if (bytes > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    SDL_SetError("the window is too large for a shared-memory buffer");
    return false;
  }
  const int fd = memfd_create("pcscreens-window", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    SDL_SetError("cannot make shared memory for the window (%s)", std::strerror(errno));
    if (fd >= 0) close(fd);
    return false;
  }
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    SDL_SetError("cannot map shared memory for the window (%s)", std::strerror(errno));
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(bytes));
  buffer.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive on the compositor's side, and the mapping outlives
  // the descriptor, so both handles can go at once.
  wl_shm_pool_destroy(pool);
  close(fd);
  static const wl_buffer_listener kListener = {&WaylandPresenter::onRelease};
  // The listener keeps this slot's address, so slots must not move while their wl_buffer lives;
  // the array inside the heap-held presenter sees to that.
  wl_buffer_add_listener(buffer.buffer, &kListener, &buffer);
  buffer.pixels = static_cast<std::uint32_t*>(pixels);
  buffer.bytes = bytes;
  buffer.w = w;
  buffer.h = h;
  buffer.busy = false;
  buffer.stale = true;
  buffer.behind.clear();
  return true;
}

void WaylandPresenter::release(Buffer& buffer) {
  if (buffer.buffer) wl_buffer_destroy(buffer.buffer);
  if (buffer.pixels) munmap(buffer.pixels, buffer.bytes);
  buffer = Buffer{};
}

// Prefers a released buffer of the right size, then an empty slot, then a released one of another
// size, which is made anew. A steady window size thus settles on at most three allocations. Null
// also when the connection fails or memory cannot be made.
WaylandPresenter::Buffer* WaylandPresenter::freeBuffer(int w, int h) {
  // Releases the compositor sent and nobody read yet: read without waiting.
  if (wl_display_prepare_read_queue(display_, queue_) == 0) {
    pollfd connection{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&connection, 1, 0) > 0) {
      wl_display_read_events(display_);
    } else {
      wl_display_cancel_read(display_);
    }
  }
  if (wl_display_dispatch_queue_pending(display_, queue_) < 0) return nullptr;
  Buffer* pick = nullptr;
  for (Buffer& b : buffers_)
    if (!pick && b.buffer && !b.busy && b.w == w && b.h == h) pick = &b;
  for (Buffer& b : buffers_)
    if (!pick && !b.buffer) pick = &b;
  for (Buffer& b : buffers_)
    if (!pick && !b.busy) pick = &b;
  if (!pick) return nullptr;
  if (pick->buffer && pick->w == w && pick->h == h) return pick;
  // allocate() is about to unmap this slot, so it can no longer serve beginPaint() as the source
  // of copies.
  if (pick == shown_) shown_ = nullptr;
  return allocate(*pick, w, h) ? pick : nullptr;
}

void WaylandPresenter::onFrame(void* data, wl_callback* callback, std::uint32_t /*time*/) {
  auto* self = static_cast<WaylandPresenter*>(data);
  wl_callback_destroy(callback);
  if (self->frame_ == callback) self->frame_ = nullptr;
}

void WaylandPresenter::awaitFrame() {
  // Counted from the request, not from now: when a callback has been outstanding for over 50 ms,
  // as with a hidden window, further paints go through without sleeping.
  const auto until = frameAsked_ + kFrameWait;
  while (frame_) {
    if (wl_display_dispatch_queue_pending(display_, queue_) < 0 || !frame_) return;
    // Rounded up, so that a remainder of 0.3 ms is still waited for as 1 ms and not taken for an
    // expired time.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || pc::caughtStopSignal() != 0) return;
    // Refused while events sit undispatched in the queue; the next turn dispatches them. Once it
    // succeeds, every way out must read or cancel, or other readers of the connection would block.
    if (wl_display_prepare_read_queue(display_, queue_) != 0) continue;
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display_);
      return;
    }
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {pc::stopSignalWakeFd(), POLLIN, 0}};
    const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
      if (wl_display_read_events(display_) < 0) return;
    } else {
      wl_display_cancel_read(display_);
      if (ready != 0) return;  // a stop signal, or the wait cut short
    }
  }
}

bool WaylandPresenter::beginPaint(Canvas& canvas) {
  if (paced_ && frame_) awaitFrame();
  int w = 0, h = 0;
  pixelSize_(w, h);
  if (w <= 0 || h <= 0) return false;
  Buffer* b = freeBuffer(w, h);
  if (!b) return false;
  // Brought up to date with the buffer shown, so that only the new changes are composed.
  if (shown_ && shown_ != b && shown_->w == w && shown_->h == h) {
    // A stale buffer has lost track of what it missed, so the whole picture is copied; otherwise
    // just the rows of the listed areas.
    if (b->stale) {
      std::memcpy(b->pixels, shown_->pixels, b->bytes);
    } else {
      for (const SDL_Rect& r : b->behind)
        for (int y = r.y; y < r.y + r.h; ++y)
          std::memcpy(b->pixels + static_cast<std::size_t>(y) * w + r.x,
                      shown_->pixels + static_cast<std::size_t>(y) * w + r.x, r.w * 4u);
    }
    b->stale = false;
  }
  // True when no picture of this size could be copied in, as at the first paint or after a resize.
  // If the shown buffer itself was released and picked again, its pixels are current and it is not
  // fresh.
  const bool fresh = b->stale || (shown_ != b && (!shown_ || shown_->w != w || shown_->h != h));
  b->behind.clear();
  painting_ = b;
  canvas = {b->pixels, static_cast<std::size_t>(w), w, h, fresh};
  return true;
}

void WaylandPresenter::endPaint(bool full, const std::vector<SDL_Rect>& rects) {
  Buffer* b = painting_;
  painting_ = nullptr;
  if (!b || (!full && rects.empty())) return;
  b->stale = false;
  for (Buffer& other : buffers_) {
    if (&other == b || other.stale) continue;
    // With 60 areas noted, 4 more make 64 and are kept, while 5 more pass the limit: the list is
    // dropped and the buffer will be copied whole.
    if (full || other.behind.size() + rects.size() > kBehindLimit) {
      other.stale = true;
      other.behind.clear();
    } else {
      other.behind.insert(other.behind.end(), rects.begin(), rects.end());
    }
  }
  wl_surface_attach(surface_, b->buffer, 0, 0);
  constexpr std::int32_t kAll = std::numeric_limits<std::int32_t>::max();
  // Damage in buffer pixels exists from version 4 on. Older surfaces take it in surface units,
  // which differ from pixels under a scale, so everything is marked.
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) < 4) {
    wl_surface_damage(surface_, 0, 0, kAll, kAll);
  } else if (full) {
    wl_surface_damage_buffer(surface_, 0, 0, kAll, kAll);
  } else {
    for (const SDL_Rect& r : rects) wl_surface_damage_buffer(surface_, r.x, r.y, r.w, r.h);
  }
  // The request belongs to the commit that follows it, so it has to come before
  // wl_surface_commit().
  if (paced_ && !frame_) {
    // A callback still asked for (a hidden window) is not asked for twice.
    frame_ = wl_surface_frame(frameSurface_);
    static const wl_callback_listener kFrame = {&WaylandPresenter::onFrame};
    wl_callback_add_listener(frame_, &kFrame, this);
    frameAsked_ = std::chrono::steady_clock::now();
  }
  wl_surface_commit(surface_);
  wl_display_flush(display_);
  // From here until onRelease() the compositor may read these pixels, so freeBuffer() must pass
  // the buffer over.
  b->busy = true;
  shown_ = b;
}

}  // namespace platform::window
