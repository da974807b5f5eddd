#pragma once
// What the terminal shows, as the bytes that bring it there: the screen as text cells, as
// graphics cells or a sixel image over a border of cells, or as lines (--terminal-text). Only
// what changed since the previous paint is written; the terminal's input and output are the
// host's.
#include <memory>
#include <string>

#include "kit/live_host.h"
#include "pc/render.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/graphics_cells.h"
#include "platform/terminal/layout.h"
#include "platform/terminal/line_painter.h"
#include "platform/terminal/painter.h"
#include "platform/terminal/sixel_image.h"

namespace platform::terminal {

class TerminalView {
 public:
  // Cells in `colours`, or lines when `lines`.
  TerminalView(ColourMode colours, bool lines);

  bool lines() const { return lines_ != nullptr; }
  // How graphics screens are drawn: a sixel image, else cells of `shape`.
  void setGraphics(bool sixel, CellShape shape) {
    sixel_ = sixel;
    shape_ = shape;
    composer_.setSixel(sixel);
  }
  // Pictures no larger than their pixels (see Composer::setDetailCap).
  void setDetailCap(bool capped) { composer_.setDetailCap(capped); }

  // Appends what turns the terminal into `screen` in `phases`, drawn in `layout`'s cells;
  // `changed` is what changed on the screen since the previous paint.
  void paint(const pc::Screen& screen, const pc::Changes& changed, pc::Phases phases,
             const Layout& layout, std::string& out);
  // The program pauses (`moment`, pc::Announcer::look): for lines, what it finished is said now.
  void settle(pc::Moment moment, std::string& out);
  // The run is over on `screen`: for lines, what it still holds and the end of a line still
  // open.
  void end(const pc::Screen& screen, std::string& out);

  // The terminal shows nothing of what was painted (modes entered, a new screen).
  void invalidate();
  // The terminal was resized: it is cleared and drawn anew with the next paint.
  void resized();
  // Other output was written over the cells: the next paint draws everything, without a clear.
  void overwritten();

 private:
  void startFrame(const pc::Screen& screen, pc::Changes& changed, std::string& out);
  // A graphics screen as cells, or as a sixel image over a border of cells or beside the
  // console text's rows.
  void paintGraphics(const pc::Screen& screen, const pc::Changes& changed, bool everything,
                     const Layout& layout, std::string& out);

  Painter painter_;
  std::unique_ptr<LinePainter> lines_;       // --terminal-text: lines instead of cells
  const pc::Screen* shownScreen_ = nullptr;  // the services' screen, once painted
  Composer composer_;
  Frame frame_;
  pc::Picture picture_;
  bool sixel_ = false;
  CellShape shape_ = CellShape::HalfBlocks;  // the cells not drawn as a sixel image
  SixelScreen sixelScreen_;                  // what that image shows, for sending changes only
  std::vector<int> sixelSourceRows_;         // the picture row of each pixel row of the image
  int shownMode_ = -1;
  bool clearNeeded_ = false;  // the terminal is to be cleared before the next frame (resize)
};

}  // namespace platform::terminal
