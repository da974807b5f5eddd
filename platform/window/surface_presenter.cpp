#include "platform/window/surface_presenter.h"

#include <cstring>

namespace platform::window {

std::unique_ptr<Presenter> SurfacePresenter::create(SDL_Window* window, bool squarePixels) {
  if (!SDL_GetWindowSurface(window)) return nullptr;
  return std::unique_ptr<Presenter>(new SurfacePresenter(window, squarePixels));
}

void SurfacePresenter::paint(const pc::Picture& p, bool invalid) {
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
  const bool full = relaid || invalid || surface != surface_ || surface->w != surfaceW_ ||
                    surface->h != surfaceH_ || colours != shownColours_ || border != shownBorder_ ||
                    shownIndices_.size() != p.indices.size();
  changedRows_.clear();
  if (!full) {
    // Only the picture rows that differ from what the window shows.
    changedRows_.assign(p.height, 0);
    bool any = false;
    for (int y = 0; y < p.height; ++y) {
      std::size_t at = static_cast<std::size_t>(y) * p.width;
      if (std::memcmp(&p.indices[at], &shownIndices_[at], p.width) != 0)
        changedRows_[y] = 1, any = true;
    }
    if (!any) return;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (full) SDL_FillRect(surface, nullptr, border);
  spans_.clear();
  if (havePicture) {
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 layout.dest.y * surface->pitch) +
                layout.dest.x;
    scaler_.compose(p.indices.data(), colours.data(), changedRows_, out, surface->pitch / 4,
                    spans_);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (full) {
    SDL_UpdateWindowSurface(window_);
  } else {
    rects_.clear();
    for (auto [first, end] : spans_)
      rects_.push_back({layout.dest.x, layout.dest.y + first, layout.dest.w, end - first});
    if (!rects_.empty())
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }
  surface_ = surface;
  surfaceW_ = surface->w;
  surfaceH_ = surface->h;
  shownIndices_ = p.indices;
  shownColours_ = colours;
  shownBorder_ = border;
}

}  // namespace platform::window
