#include "platform/window/presenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc/clock.h"
#include "platform/window/surface_presenter.h"
#include "platform/window/texture_presenter.h"
#include "platform/window/wayland_presenter.h"

namespace platform::window {

std::unique_ptr<Presenter> Presenter::create(SDL_Window* window, bool squarePixels) {
  // A window's own pixels are the window's pixels, never a texture of a renderer standing in
  // for them (which would load OpenGL even where no renderer of it is wanted).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // On Wayland SDL's software renderer draws through OpenGL: the pixels composed here go to
  // the compositor themselves.
  const bool wayland = onWayland(window);
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (!(wayland && driver && SDL_strcasecmp(driver, "software") == 0)) {
    if (auto renderer = TexturePresenter::create(window, squarePixels)) return renderer;
  }
  if (wayland) return WaylandPresenter::create(window, squarePixels);
  // On X11 SDL's surface puts the pixels in memory shared with a local server, and sends them
  // to any other.
  return SurfacePresenter::create(window, squarePixels);
}

void Presenter::copyChanges(const pc::Screen& screen, const pc::Changes& changed) {
  const bool sameShape =
      haveScreen_ && screen.mode == screen_.mode && screen.columns == screen_.columns &&
      screen.rows == screen_.rows && screen.width == screen_.width &&
      screen.height == screen_.height && screen.chars.size() == screen_.chars.size() &&
      screen.attrs.size() == screen_.attrs.size() && screen.pixels.size() == screen_.pixels.size();
  const bool text = screen.mode == 0;
  const pc::Picture& picture = shown_.picture();
  const bool pictureKnown =
      picture.width == (text ? screen.columns * 8 : screen.width) &&
      picture.height == (text ? screen.rows * 16 : screen.height) &&
      picture.indices.size() == static_cast<std::size_t>(picture.width) * picture.height;
  if (!sameShape || (changed.everything() && (!shown_.valid() || !pictureKnown))) {
    screen_ = screen;  // reuses the copy's storage
    haveScreen_ = true;
    shown_.addEverything();
    return;
  }
  if (changed.everything()) {
    copyChangedRows(screen);
    return;
  }
  for (const pc::Rect& r : changed.rects()) {
    if (screen.mode == 0) {
      const int x0 = std::clamp(r.x, 0, screen.columns),
                x1 = std::clamp(r.x + r.w, x0, screen.columns);
      const int y0 = std::clamp(r.y, 0, screen.rows), y1 = std::clamp(r.y + r.h, y0, screen.rows);
      for (int y = y0; y < y1; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * screen.columns + x0;
        if (at + (x1 - x0) > screen.chars.size() || at + (x1 - x0) > screen.attrs.size()) break;
        std::memcpy(&screen_.chars[at], &screen.chars[at], x1 - x0);
        std::memcpy(&screen_.attrs[at], &screen.attrs[at], x1 - x0);
      }
    } else {
      const int x0 = std::clamp(r.x, 0, screen.width), x1 = std::clamp(r.x + r.w, x0, screen.width);
      const int y0 = std::clamp(r.y, 0, screen.height),
                y1 = std::clamp(r.y + r.h, y0, screen.height);
      for (int y = y0; y < y1; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * screen.width + x0;
        if (at + (x1 - x0) > screen.pixels.size()) break;
        std::memcpy(&screen_.pixels[at], &screen.pixels[at], x1 - x0);
      }
    }
    shown_.add(r);
  }
  screen_.cursorShown = screen.cursorShown;
  screen_.cursorRow = screen.cursorRow;
  screen_.cursorColumn = screen.cursorColumn;
  screen_.version = screen.version;
}

void Presenter::copyChangedRows(const pc::Screen& screen) {
  // Everything may have changed (a palette or DAC write, a clear): find what did, so that a
  // palette rotation redraws only the pixels of the colours it changed.
  std::uint16_t recoloured = 0;
  for (int i = 0; i < 16; ++i) {
    if (pc::dacColour(screen, screen.palette[i]) != pc::dacColour(screen_, screen_.palette[i]))
      recoloured |= static_cast<std::uint16_t>(1u << i);
  }
  // On the 256-colour screen every DAC register is a colour: a change redraws everything.
  if (pc::dacColour(screen, screen.palette[16]) != pc::dacColour(screen_, screen_.palette[16]) ||
      (screen.mode == 13 && screen.dac != screen_.dac) || screen.mode != screen_.mode) {
    screen_ = screen;
    shown_.addEverything();
    return;
  }
  const bool text = screen.mode == 0;
  const int rows = text ? screen.rows : screen.height;
  const std::size_t width = text ? screen.columns : screen.width;
  for (int y = 0; y < rows; ++y) {
    const std::size_t at = y * width;
    bool changed;
    if (text) {
      changed = std::memcmp(&screen.chars[at], &screen_.chars[at], width) != 0 ||
                std::memcmp(&screen.attrs[at], &screen_.attrs[at], width) != 0;
    } else {
      changed = std::memcmp(&screen.pixels[at], &screen_.pixels[at], width) != 0;
    }
    if (changed) {
      shown_.add({0, y, static_cast<int>(width), 1});
      continue;
    }
    if (recoloured == 0) continue;
    // An unchanged row shows a recoloured index: it must be composed again in the new colours.
    const pc::Picture& picture = shown_.picture();
    const std::uint8_t* shown =
        picture.indices.data() + static_cast<std::size_t>(text ? y * 16 : y) * picture.width;
    const std::size_t count = static_cast<std::size_t>(picture.width) * (text ? 16 : 1);
    for (std::size_t i = 0; i < count; ++i) {
      if (recoloured & (1u << (shown[i] & 15))) {
        shown_.add({0, y, static_cast<int>(width), 1});
        break;
      }
    }
  }
  screen_.palette = screen.palette;
  screen_.dac = screen.dac;
  if (text) {
    screen_.chars = screen.chars;
    screen_.attrs = screen.attrs;
  } else {
    screen_.pixels = screen.pixels;
  }
  screen_.cursorShown = screen.cursorShown;
  screen_.cursorRow = screen.cursorRow;
  screen_.cursorColumn = screen.cursorColumn;
  screen_.version = screen.version;
}

void Presenter::present(const pc::Screen& screen, const pc::Changes& changed, pc::Phases phases) {
  copyChanges(screen, changed);
  const pc::Changes& painted = shown_.render(screen_, phases);
  if (!paint(shown_.picture(), painted)) shown_.lost();
}

void Presenter::presentBlank() {
  pc::Changes everything;
  everything.markEverything();
  paint(shown_.picture(), everything);
}

}  // namespace platform::window
