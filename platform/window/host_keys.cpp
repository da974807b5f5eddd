/*
 * Decides which key-downs the window keeps for itself and which scale follows a scale action.
 * HostKeyPresses::down() looks first at the scancodes still held as host keys, then asks
 * hostAction(), which classifies by modifiers and turns a repeat into Held. The release must reach
 * up(), or repeats of that scancode stay Held until a fresh press rewrites its bit.
 */
#include "platform/window/host_keys.h"

#include <algorithm>

namespace platform::window {

namespace {

// The action of a key when it is pressed anew.
HostAction firstPress(const SDL_Keysym& key) {
  const SDL_Scancode s = key.scancode;
  const SDL_Keycode sym = key.sym;
  const Uint16 mod = key.mod;
  const bool shift = mod & KMOD_SHIFT;
  const bool ctrl = mod & KMOD_CTRL;
  const bool alt = mod & KMOD_ALT;
  const bool other = (mod & KMOD_GUI) || (mod & KMOD_MODE);  // the logo key, AltGr

  // Must come before the Alt test below, which would turn this combination away; Ctrl or Shift
  // held as well makes no difference.
  if ((s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER) && alt) {
    return HostAction::ToggleFullscreen;
  }
  if (other || alt) return HostAction::None;
  if (s == SDL_SCANCODE_F11 && !ctrl && !shift) return HostAction::ToggleFullscreen;
  if (s == SDL_SCANCODE_F12 && !ctrl) {
    return shift ? HostAction::ToggleRecording : HostAction::Screenshot;
  }
  if (!ctrl) return HostAction::None;
  if (sym == SDLK_PLUS || sym == SDLK_EQUALS || s == SDL_SCANCODE_KP_PLUS) {
    return HostAction::ScaleUp;
  }
  if (sym == SDLK_MINUS || s == SDL_SCANCODE_KP_MINUS) return HostAction::ScaleDown;
  if (sym == SDLK_0 || s == SDL_SCANCODE_KP_0) return HostAction::ScaleReset;
  // A layout without Latin letters types something else on Q's place.
  const bool latin = sym >= 'a' && sym <= 'z';
  // With a Cyrillic layout Q's place gives a code outside a-z, so the place decides; on AZERTY it
  // gives 'a', so Ctrl+A there does not quit.
  if (sym == SDLK_q || (!latin && s == SDL_SCANCODE_Q)) return HostAction::Quit;
  return HostAction::None;
}

}  // namespace

HostAction hostAction(const SDL_Keysym& key, bool repeat) {
  const HostAction action = firstPress(key);
  return repeat && action != HostAction::None ? HostAction::Held : action;
}

HostAction HostKeyPresses::down(const SDL_Keysym& key, bool repeat) {
  const auto s = static_cast<std::size_t>(key.scancode);
  const bool known = s < held_.size();
  if (repeat && known && held_[s]) return HostAction::Held;
  const HostAction action = hostAction(key, repeat);
  // Only a fresh press sets or clears the bit: '=' pressed plain and repeating once Ctrl joins is
  // Held, but goes to the program again when Ctrl is let go.
  if (known && !repeat) held_[s] = action != HostAction::None;
  return action;
}

void HostKeyPresses::up(SDL_Scancode scancode) {
  const auto s = static_cast<std::size_t>(scancode);
  if (s < held_.size()) held_[s] = false;
}

int scaleAfter(HostAction action, int current, int start, int largest) {
  // std::clamp needs its upper bound to be no less than 1.
  largest = std::max(largest, 1);
  switch (action) {
    case HostAction::ScaleUp:
      return std::clamp(current + 1, 1, largest);
    case HostAction::ScaleDown:
      return std::clamp(current - 1, 1, largest);
    case HostAction::ScaleReset:
      return std::clamp(start, 1, largest);
    default:
      return std::clamp(current, 1, largest);
  }
}

}  // namespace platform::window
