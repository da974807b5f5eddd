/*
 * Draws an indexed-colour picture into the window's own 32-bit pixels on the processor and sends
 * the display only the parts that changed. Each paint runs beginPaint, the colour mapping, the
 * scaler and endPaint in that order, because the default mapColour and endPaint use the surface
 * that beginPaint stores. The sizes and border colour kept from the last paint decide whether the
 * whole canvas must be redrawn.
 */
#include "platform/window/surface_presenter.h"

namespace platform::window {

std::unique_ptr<Presenter> SurfacePresenter::create(SDL_Window* window, bool squarePixels) {
  if (!SDL_GetWindowSurface(window)) {
    // A reason SDL has already recorded is kept; this text only fills an empty one.
    if (!*SDL_GetError()) SDL_SetError("the display offers the window no surface of pixels");
    return nullptr;
  }
  return std::unique_ptr<Presenter>(new SurfacePresenter(window, squarePixels));
}

bool SurfacePresenter::beginPaint(Canvas& canvas) {
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_ || surface_->format->BytesPerPixel != 4) return false;
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
  // SDL's pitch is in bytes, the canvas's in pixels: 2560 becomes 640. The comparison with shown_
  // must come before shown_ is updated, or a replaced surface would never count as fresh.
  canvas = {static_cast<std::uint32_t*>(surface_->pixels),
            static_cast<std::size_t>(surface_->pitch / 4), surface_->w, surface_->h,
            surface_ != shown_};
  shown_ = surface_;
  return true;
}

void SurfacePresenter::endPaint(bool full, const std::vector<SDL_Rect>& rects) {
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  if (full) {
    SDL_UpdateWindowSurface(window_);
  } else if (!rects.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }
}

std::uint32_t SurfacePresenter::mapColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
  return SDL_MapRGB(surface_->format, r, g, b);
}

bool SurfacePresenter::paint(const pc::Picture& p, const pc::Changes& changed) {
  Canvas canvas;
  if (!beginPaint(canvas)) return false;
  const bool havePicture = p.width > 0 && p.height > 0 &&
                           p.indices.size() >= static_cast<std::size_t>(p.width) * p.height;
  Layout layout = layoutPicture(canvas.w, canvas.h, p.width, p.height, squarePixels_);
  std::array<std::uint32_t, 256> colours;
  for (int i = 0; i < (p.colourCount > 16 ? 256 : 16); ++i)
    colours[i] = mapColour(p.colours[i][0], p.colours[i][1], p.colours[i][2]);
  const std::uint32_t border = mapColour(p.border[0], p.border[1], p.border[2]);

  const bool relaid = scaler_.configure(layout, p.width, p.height);
  // A change of border colour needs a full paint, since the partial path never touches the border.
  const bool full = relaid || changed.everything() || canvas.fresh || canvas.w != canvasW_ ||
                    canvas.h != canvasH_ || p.width != pictureW_ || p.height != pictureH_ ||
                    border != shownBorder_;
  rects_.clear();
  if (!full && changed.empty()) {
    // Even with nothing to send, endPaint must run to unlock the surface.
    endPaint(false, rects_);
    return true;
  }
  if (full) {
    for (int y = 0; y < canvas.h; ++y)
      std::fill_n(canvas.pixels + y * canvas.pitch, canvas.w, border);
  }
  if (havePicture) {
    std::uint32_t* out = canvas.pixels + layout.dest.y * canvas.pitch + layout.dest.x;
    if (full) {
      scaler_.compose(p.indices.data(), colours.data(), {0, 0, p.width, p.height}, out,
                      canvas.pitch, p.colourCount);
    } else {
      for (const pc::Rect& r : changed.rects()) {
        Rect sent = scaler_.compose(p.indices.data(), colours.data(), {r.x, r.y, r.w, r.h}, out,
                                    canvas.pitch, p.colourCount);
        // The scaler's rectangle is relative to the picture's corner: with dest.x 40, a sent.x of
        // 10 becomes 50 in the window.
        if (sent.w > 0 && sent.h > 0)
          rects_.push_back({layout.dest.x + sent.x, layout.dest.y + sent.y, sent.w, sent.h});
      }
    }
  }
  endPaint(full, rects_);
  canvasW_ = canvas.w;
  canvasH_ = canvas.h;
  // Storing 0 for an unusable picture makes the next usable one differ in size, which forces a
  // full paint.
  pictureW_ = havePicture ? p.width : 0;
  pictureH_ = havePicture ? p.height : 0;
  shownBorder_ = border;
  return true;
}

}  // namespace platform::window
