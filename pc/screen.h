#pragma once
/// @file
/// The picture model: everything a host needs to show the screen. Owned and changed by the
/// services, read by the hosts.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pc {

/// A rectangle of the screen: in character cells on the text screen (column x, row y, both from
/// 0), in pixels in the graphics modes.
struct Rect {
  /// @{
  /// Left, top, width, height.
  int x = 0, y = 0, w = 0, h = 0;
  /// @}
  friend bool operator==(const Rect&, const Rect&) = default;  ///< Same place and size.
};

/// The smallest rectangle holding both.
inline Rect unite(const Rect& a, const Rect& b) {
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

/// What changed on the screen since the previous host call that was handed the screen (update,
/// wait, finish). The services add to it as they draw and empty it when such a call returns, so
/// a host sees each change exactly once. A host that does not present at once must merge what
/// it is given into its own pending area.
///
/// Either everything changed (mode switch, clear, palette change, a change of a DAC register
/// that a palette register or the border shows: every pixel may look different) or the union
/// of a few rectangles did; a DAC register nothing shows changes nothing. Beyond kMaxRects
/// rectangles they are merged into their bounding box. Cursor movement and visibility are not
/// changes: a host draws the cursor itself from cursorShown, cursorRow and cursorColumn, and
/// blinking likewise.
class Changes {
 public:
  static constexpr int kMaxRects = 8;  ///< rectangles kept before they are merged

  /// Whether everything changed.
  bool everything() const { return everything_; }
  /// The changed rectangles (empty when everything changed, or nothing did).
  std::span<const Rect> rects() const { return {rects_.data(), static_cast<std::size_t>(count_)}; }
  /// Whether nothing changed.
  bool empty() const { return !everything_ && count_ == 0; }

  /// Everything changed.
  void markEverything() {
    everything_ = true;
    count_ = 0;
  }
  /// `r` changed: merged into a rectangle it touches or holds, or kept beside the others.
  void add(const Rect& r) {
    if (everything_ || r.w <= 0 || r.h <= 0) return;
    for (int i = 0; i < count_; ++i) {
      const Rect u = unite(rects_[i], r);
      // One holds the other, or the two together form a rectangle (a run of cells).
      if (u == rects_[i] || u == r || area(u) == area(rects_[i]) + area(r)) {
        rects_[i] = u;
        return;
      }
    }
    if (count_ == kMaxRects) {
      Rect bounds = r;
      for (int i = 0; i < count_; ++i) bounds = unite(bounds, rects_[i]);
      rects_[0] = bounds;
      count_ = 1;
      return;
    }
    rects_[count_++] = r;
  }
  /// Nothing changed (what the services do once the host has seen the changes).
  void clear() {
    everything_ = false;
    count_ = 0;
  }

 private:
  static long long area(const Rect& r) { return static_cast<long long>(r.w) * r.h; }

  bool everything_ = false;
  int count_ = 0;
  std::array<Rect, kMaxRects> rects_{};
};

/// The screen as the services leave it after each call: what a host shows.
struct Screen {
  int mode = 0;  ///< 0 = the 80x25 text screen, 7 = 320x200, 12 = 640x480
  /// @{
  /// The console's grid: 80x25 (text), 40x25 (mode 7), 80x30 (mode 12).
  int columns = 80, rows = 25;
  /// @}
  /// @{
  /// Pixels of a graphics mode; 0 on the text screen.
  int width = 0, height = 0;
  /// @}
  int cellHeight = 16;  ///< pixel rows of a character cell: 16 (text, mode 12) or 8 (mode 7)
  /// rows x columns, row-major. Text screen: each cell's character. Graphics modes: the
  /// character the console last wrote into the cell since the last clearScreen, 0 where none.
  std::vector<std::uint8_t> chars;
  std::vector<std::uint8_t> attrs;   ///< rows x columns attribute bytes (text screen only)
  std::vector<std::uint8_t> pixels;  ///< width x height colour indices 0..15 (graphics modes)
  /// 16 palette registers and the border register: the DAC register each colour index shows.
  std::array<std::uint8_t, 17> palette{};
  std::array<std::array<std::uint8_t, 3>, 256> dac{};  ///< red, green, blue, 0..63 each
  bool cursorShown = false;                            ///< only during line input
  /// @{
  /// The cursor's cell, 1-based; column 0: a wrap is pending.
  int cursorRow = 1, cursorColumn = 1;
  /// @}
  std::uint64_t version = 0;  ///< raised on every visible change
  std::uint64_t clears = 0;   ///< raised by each clear: what the screen shows is written anew
  Changes changes;            ///< since the previous host call
  /// Seconds the drawing and colour calls since the previous host call (update, wait, finish)
  /// would have taken on the period PC the services model; emptied like `changes`. A host that
  /// paces drawing turns it into time (scaled by its speed); others ignore it.
  double busySeconds = 0;
};

}  // namespace pc
