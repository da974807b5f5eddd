#pragma once
// The graphics card's way to the screen: the picture is streamed into a texture at its own
// size and scaled on the card, sharp by a whole factor first, smoothed only for the rest.
#include <SDL.h>

#include "platform/window/presenter.h"

namespace platform::window {

class TexturePresenter final : public Presenter {
 public:
  // Null when the window has no accelerated renderer, or only one drawn by the processor
  // (which costs more than composing the window's pixels here).
  static std::unique_ptr<Presenter> create(SDL_Window* window, bool squarePixels);
  ~TexturePresenter() override;

  void deviceReset() override;
  bool vsync() const override { return vsync_; }

 private:
  TexturePresenter(SDL_Window* window, bool squarePixels, SDL_Renderer* renderer);
  bool paint(const pc::Picture& picture, const pc::Changes& changed) override;
  bool ensureTexture(SDL_Texture*& texture, int access, int w, int h, int& haveW, int& haveH);

  SDL_Renderer* renderer_;
  bool targets_ = false;  // the renderer can draw into textures (the two-stage scaling)
  bool vsync_ = false;
  SDL_Texture* picture_ = nullptr;  // the picture at its own size, streamed where it changed
  bool pictureCurrent_ = false;     // picture_ holds the previous paint's picture
  int pictureW_ = 0, pictureH_ = 0;
  SDL_Texture* zoomed_ = nullptr;  // the sharp whole-factor enlargement
  int zoomedW_ = 0, zoomedH_ = 0;
};

}  // namespace platform::window
