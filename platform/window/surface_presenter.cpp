#include "platform/window/surface_presenter.h"

namespace platform::window {

std::unique_ptr<Presenter> SurfacePresenter::create(SDL_Window* window, bool squarePixels) {
  if (!SDL_GetWindowSurface(window)) return nullptr;
  return std::unique_ptr<Presenter>(new SurfacePresenter(window, squarePixels));
}

void SurfacePresenter::paint(const pc::Picture& p, const pc::Changes& changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->format->BytesPerPixel != 4) return;
  const bool havePicture = p.width > 0 && p.height > 0 &&
                           p.indices.size() >= static_cast<std::size_t>(p.width) * p.height;
  Layout layout = layoutPicture(surface->w, surface->h, p.width, p.height, squarePixels_);
  std::array<std::uint32_t, 16> colours;
  for (int i = 0; i < 16; ++i)
    colours[i] = SDL_MapRGB(surface->format, p.colours[i][0], p.colours[i][1], p.colours[i][2]);
  const std::uint32_t border = SDL_MapRGB(surface->format, p.border[0], p.border[1], p.border[2]);

  const bool relaid = scaler_.configure(layout, p.width, p.height);
  const bool full = relaid || changed.everything() || surface != surface_ ||
                    surface->w != surfaceW_ || surface->h != surfaceH_ || p.width != pictureW_ ||
                    p.height != pictureH_ || border != shownBorder_;
  if (!full && changed.empty()) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (full) SDL_FillRect(surface, nullptr, border);
  rects_.clear();
  if (havePicture) {
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 layout.dest.y * surface->pitch) +
                layout.dest.x;
    const std::size_t pitch = surface->pitch / 4;
    if (full) {
      scaler_.compose(p.indices.data(), colours.data(), {0, 0, p.width, p.height}, out, pitch);
    } else {
      for (const pc::Rect& r : changed.rects()) {
        Rect sent =
            scaler_.compose(p.indices.data(), colours.data(), {r.x, r.y, r.w, r.h}, out, pitch);
        if (sent.w > 0 && sent.h > 0)
          rects_.push_back({layout.dest.x + sent.x, layout.dest.y + sent.y, sent.w, sent.h});
      }
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (full) {
    SDL_UpdateWindowSurface(window_);
  } else if (!rects_.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }
  surface_ = surface;
  surfaceW_ = surface->w;
  surfaceH_ = surface->h;
  pictureW_ = havePicture ? p.width : 0;
  pictureH_ = havePicture ? p.height : 0;
  shownColours_ = colours;
  shownBorder_ = border;
}

}  // namespace platform::window
