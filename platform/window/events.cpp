#include "platform/window/events.h"

#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "kit/stop_signals.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
// Xlib's macro for "no resource" would replace HostAction::None.
#undef None
#endif

namespace platform::window {

void Events::start(SDL_Window* window) {
  SDL_StartTextInput();
  for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL})
    SDL_EventState(type, SDL_IGNORE);
  // The display's own events, for a window that another client destroyed.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    displayFd_ = ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
}

bool Events::pump() {
  // One read of the display for all that waits, then the queue emptied without reading again.
  SDL_PumpEvents();
  SDL_Event event;
  bool any = false;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    handle(event);
    any = true;
  }
  return any;
}

void Events::wait(double seconds) {
  if (seconds == 0) return;
  if (displayFd_ >= 0) {
    // The pump before has read and handled all the connection held and sent what was to be
    // sent: the connection becomes readable with the next event.
    pollfd fds[2] = {{displayFd_, POLLIN, 0}, {pc::stopSignalWakeFd(), POLLIN, 0}};
    const int ms = seconds < 0 || seconds > 1e6 ? -1 : static_cast<int>(std::ceil(seconds * 1000));
    // Nothing is read after a timeout: nothing came.
    if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, ms) <= 0) return;
  } else {
    const double ms = seconds < 0 ? 1000 : std::clamp(std::ceil(seconds * 1000), 1.0, 1000.0);
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(ms))) handle(event);
  }
  pump();
}

void Events::handle(const SDL_Event& event) {
  // The display's key press that SDL passed on just before: this event is its key-down.
  const std::optional<PressModifiers> atPress = std::exchange(atPress_, std::nullopt);
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          if (handlers_.contentsLost) handlers_.contentsLost();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      SDL_Keysym key = event.key.keysym;
      if (atPress) key.mod = modifiersAtPress(key.mod, atPress->ctrl, atPress->shift);
      keyDown(key, event.key.repeat != 0);
      break;
    }
    case SDL_KEYUP:
      keyUp(event.key.keysym.scancode);
      break;
    case SDL_TEXTINPUT:
      text(event.text.text);
      break;
    case SDL_SYSWMEVENT:
#if defined(SDL_VIDEO_DRIVER_X11)
      // SDL listens to its window's structure: the window itself destroyed (by another
      // client, as `xdotool windowclose` does) leaves nothing to show or type into, and SDL
      // says nothing of it. The run ends as by the close button.
      if (event.syswm.msg && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event.syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && x.xdestroywindow.window == x.xdestroywindow.event)
          closed_ = true;
        if (x.type == KeyPress) {
          atPress_ =
              PressModifiers{(x.xkey.state & ControlMask) != 0, (x.xkey.state & ShiftMask) != 0};
        }
      }
#endif
      break;
    case SDL_RENDER_DEVICE_RESET:
      if (handlers_.deviceReset) handlers_.deviceReset();
      break;
    case SDL_RENDER_TARGETS_RESET:
      if (handlers_.contentsLost) handlers_.contentsLost();
      break;
    default:
      break;
  }
}

void Events::keyDown(const SDL_Keysym& key, bool repeat) {
  // The window's own keys first: neither they nor the text they type reach the program.
  const HostAction own = hostKeys_.down(key, repeat);
  if (own != HostAction::None) {
    dropText_ = true;
    if (own == HostAction::Quit) {
      closed_ = true;  // as the close button
    } else if (own != HostAction::Held && handlers_.hostKey) {
      handlers_.hostKey(own);
    }
    return;
  }
  const KeyAction action = classifyKeyDown(key);
  dropText_ = action.kind != KeyAction::Text;
  if (action.kind == KeyAction::Text) textScan_ = action.event.scan;
  if (action.kind == KeyAction::Event) handlers_.key(action.event);
}

void Events::keyUp(SDL_Scancode scancode) {
  hostKeys_.up(scancode);
}

void Events::text(const char* utf8) {
  if (dropText_) return;
  for (char c : utf8ToCp437(utf8)) handlers_.key({static_cast<std::uint8_t>(c), textScan_});
}

}  // namespace platform::window
