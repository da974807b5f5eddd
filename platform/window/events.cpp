#include "platform/window/events.h"

#include <SDL_syswm.h>

#include <algorithm>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace platform::window {

namespace {
constexpr std::size_t kKeyQueueLimit = 64;  // far more than the program's own type-ahead
}

void Events::start() {
  SDL_StartTextInput();
  for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL})
    SDL_EventState(type, SDL_IGNORE);
  // The display's own events, for a window that another client destroyed.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void Events::pump() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
}

void Events::waitFor(Clock::duration timeout) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(ms, 1, 1000))))
    handle(event);
}

std::optional<pc::KeyEvent> Events::nextKey() {
  if (keys_.empty()) return std::nullopt;
  pc::KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

void Events::push(pc::KeyEvent key) {
  if (keys_.size() < kKeyQueueLimit) keys_.push_back(key);
}

void Events::handle(const SDL_Event& event) {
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
      KeyAction action = classifyKeyDown(event.key.keysym, event.key.repeat);
      dropText_ = action.kind != KeyAction::Text;
      switch (action.kind) {
        case KeyAction::Text:
          textScan_ = action.event.scan;
          break;
        case KeyAction::Event:
          push(action.event);
          break;
        case KeyAction::Ignore:
          break;
        case KeyAction::Quit:
          closed_ = true;  // as the close button
          break;
        default:
          if (handlers_.hostKey) handlers_.hostKey(action);
          break;
      }
      break;
    }
    case SDL_TEXTINPUT:
      if (dropText_) break;
      for (char c : utf8ToCp437(event.text.text)) push({static_cast<std::uint8_t>(c), textScan_});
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

}  // namespace platform::window
