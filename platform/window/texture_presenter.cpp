#include "platform/window/texture_presenter.h"

#include <SDL_syswm.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include "platform/window/environment.h"
#include "platform/window/layout.h"

namespace platform::window {

namespace {

// Whether the renderer's OpenGL is drawn by the processor (as on a virtual X server).
bool softwareGl(const SDL_RendererInfo& info) {
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const char* name = getString ? reinterpret_cast<const char*>(getString(0x1F01)) : nullptr;
  return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                  std::strstr(name, "Software") || std::strstr(name, "swrast"));
}

// Whether the graphics card can draw for this window at all, found without creating a
// renderer: a renderer on OpenGL drawn by the processor loads a large library and a pool of
// threads only to be thrown away. The card needs a render node, and an X server that hands
// direct rendering to clients (a virtual X server does not).
bool mayAccelerate(SDL_Window* window) {
  if (envSet("LIBGL_ALWAYS_SOFTWARE")) return false;
  bool node = false;
  for (int i = 128; i < 136 && !node; ++i)
    node = ::access(("/dev/dri/renderD" + std::to_string(i)).c_str(), R_OK | W_OK) == 0;
  if (!node) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    int opcode, event, error;
    Display* display = info.info.x11.display;
    return XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
           XQueryExtension(display, "DRI2", &opcode, &event, &error);
  }
#else
  (void)window;
#endif
  return true;
}

}  // namespace

std::unique_ptr<Presenter> TexturePresenter::create(SDL_Window* window, bool squarePixels) {
  if (!envSet("SDL_RENDER_DRIVER") && !mayAccelerate(window)) return nullptr;
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) return nullptr;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 ||
      (!envSet("SDL_RENDER_DRIVER") && softwareGl(info))) {
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  std::unique_ptr<TexturePresenter> presenter(new TexturePresenter(window, squarePixels, renderer));
  presenter->targets_ = info.flags & SDL_RENDERER_TARGETTEXTURE;
  presenter->vsync_ = info.flags & SDL_RENDERER_PRESENTVSYNC;
  return presenter;
}

TexturePresenter::TexturePresenter(SDL_Window* window, bool squarePixels, SDL_Renderer* renderer)
    : Presenter(window, squarePixels), renderer_(renderer) {}

TexturePresenter::~TexturePresenter() {
  if (picture_) SDL_DestroyTexture(picture_);
  if (zoomed_) SDL_DestroyTexture(zoomed_);
  SDL_DestroyRenderer(renderer_);
}

void TexturePresenter::deviceReset() {
  // The textures are gone with the device; they are made again at the next present.
  picture_ = zoomed_ = nullptr;
  pictureW_ = pictureH_ = zoomedW_ = zoomedH_ = 0;
  pictureCurrent_ = false;
  Presenter::deviceReset();
}

bool TexturePresenter::ensureTexture(SDL_Texture*& texture, int access, int w, int h, int& haveW,
                                     int& haveH) {
  if (texture && haveW == w && haveH == h) return true;
  if (texture) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access, w, h);
  haveW = texture ? w : 0;
  haveH = texture ? h : 0;
  return texture != nullptr;
}

bool TexturePresenter::paint(const pc::Picture& p, const pc::Changes& changed) {
  SDL_Texture* before = picture_;
  const bool havePicture =
      p.width > 0 && p.height > 0 &&
      p.indices.size() >= static_cast<std::size_t>(p.width) * p.height &&
      ensureTexture(picture_, SDL_TEXTUREACCESS_STREAMING, p.width, p.height, pictureW_, pictureH_);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  Layout layout = layoutPicture(outW, outH, p.width, p.height, squarePixels_);

  SDL_Texture* source = nullptr;
  if (havePicture) {
    // Only what changed goes to the card; a new texture, a palette or DAC change takes all.
    if (picture_ != before) pictureCurrent_ = false;
    void* pixels;
    int pitch;
    if (!pictureCurrent_ || changed.everything()) {
      if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) == 0) {
        pc::toArgb32(p, static_cast<std::uint32_t*>(pixels), pitch / 4);
        SDL_UnlockTexture(picture_);
        pictureCurrent_ = true;
      }
    } else {
      for (const pc::Rect& r : changed.rects()) {
        SDL_Rect rect{r.x, r.y, r.w, r.h};
        if (r.w <= 0 || r.h <= 0 || SDL_LockTexture(picture_, &rect, &pixels, &pitch) != 0)
          continue;
        pc::toArgb32(p, r, static_cast<std::uint32_t*>(pixels), pitch / 4);
        SDL_UnlockTexture(picture_);
      }
    }
    source = picture_;
    SDL_SetTextureScaleMode(picture_, layout.stretch ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (layout.stretch && layout.zoom > 1 && targets_ &&
        ensureTexture(zoomed_, SDL_TEXTUREACCESS_TARGET, p.width * layout.zoom,
                      p.height * layout.zoom, zoomedW_, zoomedH_) &&
        SDL_SetRenderTarget(renderer_, zoomed_) == 0) {
      // Sharp whole-factor enlargement first; only the rest of the stretch is smoothed.
      SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_SetTextureScaleMode(zoomed_, SDL_ScaleModeLinear);
      source = zoomed_;
    }
  }
  SDL_SetRenderDrawColor(renderer_, p.border[0], p.border[1], p.border[2], 255);
  SDL_RenderClear(renderer_);
  if (source) {
    SDL_Rect dest{layout.dest.x, layout.dest.y, layout.dest.w, layout.dest.h};
    SDL_RenderCopy(renderer_, source, nullptr, &dest);
  }
  SDL_RenderPresent(renderer_);
  return true;
}

}  // namespace platform::window
