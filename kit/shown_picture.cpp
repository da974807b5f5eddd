/*
 * Collects the changed areas between paints and redraws just those, where it can, in one kept
 * picture. The add() calls fill pending_; render() adds what a new blink phase or a moved cursor
 * touches, draws, empties pending_ and records the phases and cursor cell drawn, which the next
 * render() compares with.
 */
#include "kit/shown_picture.h"

namespace pc {

void ShownPicture::add(const Changes& changed) {
  if (changed.everything()) {
    addEverything();
    return;
  }
  for (const Rect& r : changed.rects()) add(r);
}

void ShownPicture::add(const Rect& r) {
  // An empty area changes nothing, so the known blink runs stay valid.
  if (r.w <= 0 || r.h <= 0) return;
  pending_.add(r);
  blinkKnown_ = false;
}

void ShownPicture::addEverything() {
  pending_.markEverything();
  blinkKnown_ = false;
}

const std::vector<Rect>& ShownPicture::blinkRuns(const Screen& screen) {
  if (!blinkKnown_) blinkingRuns(screen, blinkRuns_);
  blinkKnown_ = true;
  return blinkRuns_;
}

const Changes& ShownPicture::render(const Screen& screen, Phases phases) {
  const bool cursor = screen.mode == 0 && screen.cursorShown && phases.cursor;
  const Rect cursorCell = cursorArea(screen);
  touched_.clear();
  // renderArea() of nothing only checks that the picture has the screen's shape.
  bool whole = !valid_ || pending_.everything() ||
               !renderArea(screen, phases.blink, phases.cursor, {}, picture_);
  if (!whole) {
    if (phases.blink != shownBlink_)
      for (const Rect& run : blinkRuns(screen)) pending_.add(run);
    // The old cell is drawn again without the cursor, the new one with it: a move from one cell to
    // another adds both, a cursor that stays put adds neither.
    if (shownCursor_ && (!cursor || cursorCell != shownCursorCell_)) pending_.add(shownCursorCell_);
    if (cursor && (!shownCursor_ || cursorCell != shownCursorCell_)) pending_.add(cursorCell);
    whole = pending_.everything();  // more areas than are kept apart
  }
  if (whole) {
    renderPicture(screen, phases.blink, phases.cursor, picture_);
    touched_.markEverything();
  } else {
    for (const Rect& r : pending_.rects()) {
      renderArea(screen, phases.blink, phases.cursor, r, picture_);
      touched_.add(pictureArea(screen, r));
    }
  }
  pending_.clear();
  valid_ = true;
  shownBlink_ = phases.blink;
  shownCursor_ = cursor;
  shownCursorCell_ = cursorCell;
  return touched_;
}

}  // namespace pc
