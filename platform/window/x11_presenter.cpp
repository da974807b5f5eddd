#include "platform/window/x11_presenter.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <chrono>
#include <cstring>

#include "pc/stop_signals.h"
#include "platform/window/display_watch.h"

namespace platform::window {

namespace {

// How long a paint waits for the server to finish reading the previous one before it gives
// up for now (the next present draws everything).
constexpr std::chrono::milliseconds kReadWait{100};

// The server's answer to the attach of a segment, caught apart from the watch's handler.
Display* attaching = nullptr;
bool attachFailed = false;

int noteAttachError(Display* display, XErrorEvent*) {
  if (display == attaching) attachFailed = true;
  return 0;
}

}  // namespace

struct X11Presenter::Segment {
  XShmSegmentInfo info{};
};

X11Presenter::X11Presenter(SDL_Window* window, bool squarePixels)
    : SurfacePresenter(window, squarePixels) {}

std::unique_ptr<Presenter> X11Presenter::create(SDL_Window* window, bool squarePixels) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    SDL_SetError("the window is not shown by an X server");
    return nullptr;
  }
  std::unique_ptr<X11Presenter> presenter(new X11Presenter(window, squarePixels));
  if (!presenter->connect(DisplayString(info.info.x11.display), info.info.x11.window))
    return nullptr;
  return presenter;
}

bool X11Presenter::connect(const char* displayName, unsigned long window) {
  if constexpr (std::endian::native != std::endian::little) {
    SDL_SetError("shared pixels are composed for little-endian processors only");
    return false;
  }
  display_ = XOpenDisplay(displayName);
  if (!display_) {
    SDL_SetError("cannot open a second connection to the display");
    return false;
  }
  watchConnection(display_);
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(display_, &major, &minor, &pixmaps)) {
    SDL_SetError("the display offers no shared memory (MIT-SHM)");
    return false;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display_, window, &attributes)) {
    SDL_SetError("the display does not know the window");
    return false;
  }
  // SDL gives its windows a direct-colour visual where there is one, with a colour map that
  // passes each channel through: its pixels are written as true colour's are.
  const Visual* visual = attributes.visual;
  if ((visual->c_class != TrueColor && visual->c_class != DirectColor) ||
      visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
    SDL_SetError("the window's pixels are not 8-bit red, green and blue");
    return false;
  }
  xWindow_ = window;
  visual_ = attributes.visual;
  depth_ = attributes.depth;
  completionType_ = XShmGetEventBase(display_) + ShmCompletion;
  XGCValues values;
  values.graphics_exposures = False;
  gc_ = XCreateGC(display_, window, GCGraphicsExposures, &values);
  // The first pixels now, so that a display that cannot share them is known at the start.
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  return allocate(w > 0 ? w : 1, h > 0 ? h : 1);
}

X11Presenter::~X11Presenter() {
  if (!display_) return;
  if (displayLost()) {
    // The connection is broken: only this side's mapping is left to undo.
    if (segment_) shmdt(segment_->info.shmaddr);
    return;
  }
  release();
  if (gc_) XFreeGC(display_, gc_);
  XCloseDisplay(display_);
}

bool X11Presenter::allocate(int w, int h) {
  release();
  auto segment = std::make_unique<Segment>();
  XImage* image = XShmCreateImage(display_, static_cast<Visual*>(visual_),
                                  static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment->info,
                                  static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (!image) {
    SDL_SetError("cannot make shared pixels of %dx%d for the window", w, h);
    return false;
  }
  if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
    XDestroyImage(image);
    SDL_SetError("the window's pixels are not 32 bits each");
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * h;
  segment->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment->info.shmid < 0) {
    XDestroyImage(image);
    SDL_SetError("cannot make shared memory for the window (%s)", std::strerror(errno));
    return false;
  }
  void* pixels = shmat(segment->info.shmid, nullptr, 0);
  if (pixels == reinterpret_cast<void*>(-1)) {
    shmctl(segment->info.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    SDL_SetError("cannot map shared memory for the window (%s)", std::strerror(errno));
    return false;
  }
  segment->info.shmaddr = image->data = static_cast<char*>(pixels);
  segment->info.readOnly = True;
  attaching = display_;
  attachFailed = false;
  XSetErrorHandler(&noteAttachError);
  const Status attached = XShmAttach(display_, &segment->info);
  XSync(display_, False);
  attaching = nullptr;
  rewatchDisplay();
  // Gone once both sides let go of it, also when this process is killed.
  shmctl(segment->info.shmid, IPC_RMID, nullptr);
  if (!attached || attachFailed || displayLost()) {
    shmdt(pixels);
    image->data = nullptr;
    XDestroyImage(image);
    SDL_SetError("the display cannot share this program's memory (a remote display?)");
    return false;
  }
  segment_ = std::move(segment);
  image_ = image;
  fresh_ = true;
  return true;
}

void X11Presenter::release() {
  if (!image_) return;
  awaitRead();
  if (!displayLost()) XShmDetach(display_, &segment_->info);
  shmdt(segment_->info.shmaddr);
  image_->data = nullptr;
  XDestroyImage(image_);
  image_ = nullptr;
  segment_.reset();
  reading_ = false;
}

bool X11Presenter::awaitRead() {
  const auto until = std::chrono::steady_clock::now() + kReadWait;
  XEvent event;
  while (reading_) {
    if (displayLost()) return false;
    // Read without waiting: the answer came long ago unless the server is busy.
    if (XCheckTypedEvent(display_, completionType_, &event)) {
      reading_ = false;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || pc::caughtStopSignal() != 0) return false;
    pollfd fds[] = {{ConnectionNumber(display_), POLLIN, 0}, {pc::stopSignalWakeFd(), POLLIN, 0}};
    poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(left.count()) + 1);
  }
  return true;
}

bool X11Presenter::beginPaint(Canvas& canvas) {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  if (w <= 0 || h <= 0 || displayLost() || !awaitRead()) return false;
  if ((!image_ || image_->width != w || image_->height != h) && !allocate(w, h)) return false;
  canvas = {reinterpret_cast<std::uint32_t*>(image_->data),
            static_cast<std::size_t>(image_->bytes_per_line / 4), w, h, fresh_};
  fresh_ = false;
  return true;
}

void X11Presenter::endPaint(bool full, const std::vector<SDL_Rect>& rects) {
  if (!image_ || displayLost() || (!full && rects.empty())) return;
  // The server says when it has read the last: it reads the puts in order.
  if (full) {
    XShmPutImage(display_, xWindow_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                 static_cast<unsigned>(image_->height), True);
  } else {
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const SDL_Rect& r = rects[i];
      XShmPutImage(display_, xWindow_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                   static_cast<unsigned>(r.h), i + 1 == rects.size());
    }
  }
  reading_ = true;
  XFlush(display_);
}

}  // namespace platform::window
