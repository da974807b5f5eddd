#pragma once
// What a display shows of the services' screen, and what it has still to draw: the picture,
// the blink and cursor phases it was rendered in, and the areas of the screen that changed
// since. A host notes the changes as the services report them and renders once a paint: only
// those areas, the runs of blinking characters when the blink phase changed, the cell the
// cursor left and the one it shows in; all of it when the shape changed or the display lost
// what it showed. The window and the page keep one each.
#include <vector>

#include "kit/live_host.h"
#include "pc/render.h"
#include "pc/screen.h"

namespace pc {

class ShownPicture {
 public:
  /// `changed` (in the screen's units: cells on the text screen, else pixels; or everything)
  /// is to be drawn at the next render().
  void add(const Changes& changed);
  /// The area `r` of the screen (as above) is to be drawn at the next render().
  void add(const Rect& r);
  /// The whole screen is to be drawn at the next render().
  void addEverything();

  /// The display no longer shows picture() (exposed, reset, a paint it did not take): the
  /// next render() draws everything.
  void lost() { valid_ = false; }
  /// The display shows picture(): false before the first render() and after lost().
  bool valid() const { return valid_; }
  /// The picture the latest render() made (empty before the first).
  const Picture& picture() const { return picture_; }

  /// Renders into picture() what is to be drawn of `screen` as it looks in `phases` (the
  /// cursor drawn only where the screen shows it and `phases.cursor` holds), and returns the
  /// picture pixels that render touched: everything when the whole picture was rendered (at
  /// the first, after lost() or addEverything(), when the screen's shape changed). From then
  /// on the display is taken to show it; lost() when it did not take it.
  const Changes& render(const Screen& screen, Phases phases);

 private:
  // The runs of blinking characters of `screen`, found again after a change.
  const std::vector<Rect>& blinkRuns(const Screen& screen);

  Picture picture_;
  Changes pending_;  // screen units
  Changes touched_;  // picture pixels of the latest render, reused
  bool valid_ = false;
  bool shownBlink_ = true;    // blink phase of picture_
  bool shownCursor_ = false;  // picture_ shows the cursor, in the cell shownCursorCell_
  Rect shownCursorCell_;
  bool blinkKnown_ = false;  // blinkRuns_ holds the runs of the screen as pending_ leaves it
  std::vector<Rect> blinkRuns_;
};

}  // namespace pc
