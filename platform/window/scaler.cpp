#include "platform/window/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::window {

std::vector<Tap> axisTaps(int destLength, int pictureLength, int zoom) {
  std::vector<Tap> taps(std::max(0, destLength));
  const int zoomed = pictureLength * zoom;
  for (int i = 0; i < destLength; ++i) {
    Tap& t = taps[i];
    if (destLength == zoomed) {  // whole factor: every output pixel is one picture pixel
      t.first = t.second = i / zoom;
      continue;
    }
    // The output pixel's centre in the enlarged picture, between two of its pixel centres.
    double at = (i + 0.5) * zoomed / destLength - 0.5;
    int left = static_cast<int>(std::floor(at));
    double fraction = at - left;
    if (left < 0) left = 0, fraction = 0;
    if (left >= zoomed - 1) left = zoomed - 1, fraction = 0;
    t.first = left / zoom;
    t.second = std::min(left + 1, zoomed - 1) / zoom;
    t.weight = t.first == t.second ? 0 : static_cast<std::uint32_t>(std::lround(fraction * 256));
    if (t.weight == 0) t.second = t.first;
    if (t.weight == 256) t.first = t.second, t.weight = 0;
  }
  return taps;
}

bool Scaler::configure(const Layout& layout, int pictureWidth, int pictureHeight) {
  if (layout.dest == layout_.dest && layout.zoom == layout_.zoom && pictureWidth == pictureWidth_ &&
      pictureHeight == pictureHeight_ && !columns_.empty())
    return false;
  layout_ = layout;
  pictureWidth_ = pictureWidth;
  pictureHeight_ = pictureHeight;
  columns_ = axisTaps(layout.dest.w, pictureWidth, layout.zoom);
  rows_ = axisTaps(layout.dest.h, pictureHeight, layout.zoom);
  wide_.assign(static_cast<std::size_t>(pictureHeight) * layout.dest.w, 0);
  wideDone_.assign(pictureHeight, 0);
  return true;
}

void Scaler::compose(const std::uint8_t* indices, const std::uint32_t* colours,
                     const std::vector<char>& changedRows, std::uint32_t* out, std::size_t pitch,
                     std::vector<std::pair<int, int>>& spans) {
  const int width = layout_.dest.w;
  if (width <= 0 || columns_.empty()) return;
  const bool all = changedRows.empty();
  std::fill(wideDone_.begin(), wideDone_.end(), 0);
  auto wide = [&](int row) -> const std::uint32_t* {
    std::uint32_t* line = wide_.data() + static_cast<std::size_t>(row) * width;
    if (!wideDone_[row]) {
      const std::uint8_t* in = indices + static_cast<std::size_t>(row) * pictureWidth_;
      for (int x = 0; x < width; ++x) {
        const Tap& t = columns_[x];
        line[x] = blend(colours[in[t.first] & 15], colours[in[t.second] & 15], t.weight);
      }
      wideDone_[row] = 1;
    }
    return line;
  };
  for (int y = 0; y < static_cast<int>(rows_.size()); ++y) {
    const Tap& t = rows_[y];
    if (!all && !changedRows[t.first] && !changedRows[t.second]) continue;
    std::uint32_t* line = out + static_cast<std::size_t>(y) * pitch;
    const std::uint32_t* a = wide(t.first);
    if (t.weight == 0) {
      std::memcpy(line, a, width * sizeof(std::uint32_t));
    } else {
      const std::uint32_t* b = wide(t.second);
      for (int x = 0; x < width; ++x) line[x] = blend(a[x], b[x], t.weight);
    }
    if (!spans.empty() && spans.back().second == y)
      spans.back().second = y + 1;
    else
      spans.emplace_back(y, y + 1);
  }
}

}  // namespace platform::window
