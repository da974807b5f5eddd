#include "platform/window/x11_presenter.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "kit/stop_signals.h"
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

struct X11Presenter::Connection {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  int completionType = 0;   // the event the server sends when it has read a put's pixels
  XImage* image = nullptr;  // the shared pixels, when there are any
  XShmSegmentInfo segment{};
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
  x_ = std::make_unique<Connection>();
  x_->display = XOpenDisplay(displayName);
  Display* const display = x_->display;
  if (!display) {
    SDL_SetError("cannot open a second connection to the display");
    return false;
  }
  watchConnection(display);
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) {
    SDL_SetError("the display offers no shared memory (MIT-SHM)");
    return false;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) {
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
  x_->window = window;
  x_->visual = attributes.visual;
  x_->depth = attributes.depth;
  x_->completionType = XShmGetEventBase(display) + ShmCompletion;
  XGCValues values;
  values.graphics_exposures = False;
  x_->gc = XCreateGC(display, window, GCGraphicsExposures, &values);
  // The first pixels now, so that a display that cannot share them is known at the start.
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  return allocate(w > 0 ? w : 1, h > 0 ? h : 1);
}

X11Presenter::~X11Presenter() {
  if (!x_ || !x_->display) return;
  if (displayLost()) {
    // The connection is broken: only this side's mapping is left to undo.
    if (x_->image) shmdt(x_->segment.shmaddr);
    return;
  }
  release();
  if (x_->gc) XFreeGC(x_->display, x_->gc);
  watchConnection(nullptr);
  XCloseDisplay(x_->display);
}

bool X11Presenter::allocate(int w, int h) {
  release();
  Display* const display = x_->display;
  XShmSegmentInfo& segment = x_->segment;
  segment = XShmSegmentInfo{};
  XImage* image =
      XShmCreateImage(display, x_->visual, static_cast<unsigned>(x_->depth), ZPixmap, nullptr,
                      &segment, static_cast<unsigned>(w), static_cast<unsigned>(h));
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
  segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment.shmid < 0) {
    XDestroyImage(image);
    SDL_SetError("cannot make shared memory for the window (%s)", std::strerror(errno));
    return false;
  }
  void* pixels = shmat(segment.shmid, nullptr, 0);
  if (reinterpret_cast<std::intptr_t>(pixels) == -1) {
    shmctl(segment.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    SDL_SetError("cannot map shared memory for the window (%s)", std::strerror(errno));
    return false;
  }
  segment.shmaddr = image->data = static_cast<char*>(pixels);
  segment.readOnly = True;
  attaching = display;
  attachFailed = false;
  XSetErrorHandler(&noteAttachError);
  const Status attached = XShmAttach(display, &segment);
  XSync(display, False);
  attaching = nullptr;
  rewatchDisplay();
  // Gone once both sides let go of it, also when this process is killed.
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (!attached || attachFailed || displayLost()) {
    shmdt(pixels);
    image->data = nullptr;
    XDestroyImage(image);
    SDL_SetError("the display cannot share this program's memory (a remote display?)");
    return false;
  }
  x_->image = image;
  fresh_ = true;
  return true;
}

void X11Presenter::release() {
  XImage* const image = x_->image;
  if (!image) return;
  awaitRead();
  if (!displayLost()) XShmDetach(x_->display, &x_->segment);
  shmdt(x_->segment.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
  x_->image = nullptr;
  reading_ = false;
}

bool X11Presenter::awaitRead() {
  const auto until = std::chrono::steady_clock::now() + kReadWait;
  XEvent event;
  while (reading_) {
    if (displayLost()) return false;
    // Read without waiting: the answer came long ago unless the server is busy.
    if (XCheckTypedEvent(x_->display, x_->completionType, &event)) {
      reading_ = false;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || pc::caughtStopSignal() != 0) return false;
    pollfd fds[] = {{ConnectionNumber(x_->display), POLLIN, 0},
                    {pc::stopSignalWakeFd(), POLLIN, 0}};
    poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(left.count()) + 1);
  }
  return true;
}

bool X11Presenter::beginPaint(Canvas& canvas) {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  if (w <= 0 || h <= 0 || displayLost() || !awaitRead()) return false;
  const XImage* image = x_->image;
  if (!image || image->width != w || image->height != h) {
    if (!allocate(w, h)) return false;
    image = x_->image;
  }
  canvas = {reinterpret_cast<std::uint32_t*>(image->data),
            static_cast<std::size_t>(image->bytes_per_line / 4), w, h, fresh_};
  fresh_ = false;
  return true;
}

void X11Presenter::endPaint(bool full, const std::vector<SDL_Rect>& rects) {
  XImage* const image = x_->image;
  if (!image || displayLost() || (!full && rects.empty())) return;
  // The server says when it has read the last: it reads the puts in order.
  if (full) {
    XShmPutImage(x_->display, x_->window, x_->gc, image, 0, 0, 0, 0,
                 static_cast<unsigned>(image->width), static_cast<unsigned>(image->height), True);
  } else {
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const SDL_Rect& r = rects[i];
      XShmPutImage(x_->display, x_->window, x_->gc, image, r.x, r.y, r.x, r.y,
                   static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), i + 1 == rects.size());
    }
  }
  reading_ = true;
  XFlush(x_->display);
}

}  // namespace platform::window
