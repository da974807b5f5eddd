#include "platform/terminal/terminal_view.h"

namespace platform::terminal {

TerminalView::TerminalView(ColourMode colours, bool lines) : painter_(colours) {
  if (lines) lines_ = std::make_unique<LinePainter>();
}

void TerminalView::invalidate() {
  painter_.invalidate();
  sixelScreen_.invalidate();
}

void TerminalView::resized() {
  invalidate();
  clearNeeded_ = !lines_;  // sent with the next frame
  painter_.forgetCursorAndColours();
}

void TerminalView::overwritten() {
  invalidate();
  clearNeeded_ = false;
  painter_.forgetCursorAndColours();
}

void TerminalView::settle(pc::Moment moment, std::string& out) {
  if (lines_ && shownScreen_) lines_->paint(*shownScreen_, out, moment);
}

void TerminalView::end(const pc::Screen& screen, std::string& out) {
  if (!lines_) return;
  lines_->paint(screen, out, pc::Moment::KeyWait);
  lines_->end(out);
}

void TerminalView::startFrame(const pc::Screen& screen, pc::Changes& changed, std::string& out) {
  if (clearNeeded_) {
    out += "\x1b[0m\x1b[2J";
    clearNeeded_ = false;
  }
  if (screen.mode != shownMode_) {
    // A new screen mode starts from an empty terminal (no picture left behind).
    if (sixel_) out += "\x1b[0m\x1b[2J";
    invalidate();
    shownMode_ = screen.mode;
    changed.markEverything();
  }
}

void TerminalView::paintGraphics(const pc::Screen& screen, const pc::Changes& changed,
                                 bool everything, const Layout& layout, std::string& out) {
  pc::renderPicture(screen, true, true, picture_);
  // Only the cells over changed pixels are scaled down again.
  composer_.compose(screen, picture_, everything ? nullptr : &changed, shape_, frame_);
  const SixelRows* rows = sixel_ ? composer_.sixelRows() : nullptr;
  if (rows) {
    // Rows the image showed that now hold characters are drawn again, over the image.
    for (std::size_t i = 0; i < rows->image.size(); ++i) {
      const int row = rows->top + static_cast<int>(i);
      if (!rows->image[i] && sixelScreen_.showsRow(layout.top + row)) painter_.forgetRow(row);
    }
  }
  painter_.paint(frame_, out);
  if (!sixel_ || (sixelScreen_.valid() && !everything && changed.empty())) return;
  if (rows) {
    // The image in whole cells, over the grid's rows without characters; each cell row shows
    // the picture rows of its grid row.
    const int cw = layout.cellWidth, ch = layout.cellHeight;
    const int gridRows = static_cast<int>(rows->image.size());
    const SixelPlace place{rows->columns * cw, gridRows * ch, layout.top + rows->top,
                           layout.left + rows->left};
    sixelSourceRows_.resize(static_cast<std::size_t>(place.height));
    for (int i = 0; i < gridRows; ++i) {
      const int first = rows->starts[i], span = rows->starts[i + 1] - first;
      for (int k = 0; k < ch; ++k) sixelSourceRows_[i * ch + k] = first + k * span / ch;
    }
    sixelScreen_.appendRows(picture_, place, ch, sixelSourceRows_, rows->image, out);
  } else {
    // The picture over the cells, in the middle, above the last row (which would scroll).
    sixelScreen_.append(picture_, placeSixel(layout, picture_.width), layout.cellHeight, out);
  }
  painter_.forgetCursorAndColours();
}

void TerminalView::paint(const pc::Screen& screen, const pc::Changes& changed, pc::Phases phases,
                         const Layout& layout, std::string& out) {
  pc::Changes area = changed;
  const bool resized = frame_.columns != layout.drawColumns || frame_.rows != layout.drawRows ||
                       frame_.cellWidth != layout.cellWidth ||
                       frame_.cellHeight != layout.cellHeight;
  frame_.columns = layout.drawColumns;
  frame_.rows = layout.drawRows;
  frame_.cellWidth = layout.cellWidth;
  frame_.cellHeight = layout.cellHeight;
  painter_.setOrigin(layout.top, layout.left);
  startFrame(screen, area, out);
  if (lines_) {
    shownScreen_ = &screen;
    lines_->paint(screen, out, pc::Moment::Drawing);
  } else if (screen.mode == 0) {
    // 2000 cells: composed whole, the painter writes only those that differ.
    composeText(screen, phases.blink, frame_);
    painter_.paint(frame_, out);
  } else {
    paintGraphics(screen, area, area.everything() || resized, layout, out);
  }
}

}  // namespace platform::terminal
