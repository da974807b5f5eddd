#include "platform/window/presenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc/clock.h"
#include "platform/window/surface_presenter.h"
#include "platform/window/texture_presenter.h"

namespace platform::window {

std::unique_ptr<Presenter> Presenter::create(SDL_Window* window, bool squarePixels) {
  if (auto renderer = TexturePresenter::create(window, squarePixels)) return renderer;
  return SurfacePresenter::create(window, squarePixels);
}

bool Presenter::hasBlink(const pc::Screen& screen) {
  if (screen.version != blinkCheckedVersion_) {
    blinkCheckedVersion_ = screen.version;
    hasBlink_ = screen.mode == 0 && std::any_of(screen.attrs.begin(), screen.attrs.end(),
                                                [](std::uint8_t a) { return a & 0x80; });
  }
  return hasBlink_;
}

bool Presenter::due(const pc::Screen& screen, double at) {
  if (!valid_ || screen.version != shownVersion_) return true;
  if (screen.cursorShown != shownCursorShown_) return true;
  if (screen.cursorShown && pc::cursorVisible(at) != shownCursor_) return true;
  return hasBlink(screen) && pc::blinkVisible(at) != shownBlink_;
}

double Presenter::untilPhaseChange(const pc::Screen& screen, double at) {
  double left = 3600;
  if (screen.cursorShown) left = pc::secondsToPhaseChange(at, pc::kCursorFrames);
  if (hasBlink(screen)) left = std::min(left, pc::secondsToPhaseChange(at, pc::kBlinkFrames));
  return left;
}

void Presenter::present(const pc::Screen& screen, double at) {
  const bool blink = pc::blinkVisible(at), cursor = pc::cursorVisible(at);
  pc::renderPicture(screen, blink, cursor, picture_);
  paint(picture_, !valid_);
  valid_ = true;
  shownVersion_ = screen.version;
  shownBlink_ = blink;
  shownCursor_ = cursor;
  shownCursorShown_ = screen.cursorShown;
}

void Presenter::presentBlank() {
  paint(picture_, true);
}

}  // namespace platform::window
