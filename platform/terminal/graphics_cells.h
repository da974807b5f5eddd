#pragma once
// A graphics screen in character cells: the picture as block characters of two colours each,
// and the characters the console wrote where the picture still shows them.
//
// A screen with a grid of console text is laid out on that grid wherever the 4:3 picture
// would be drawn at under 3/4 of its pixels (its glyphs' dots lost): one terminal cell a
// character for 80 columns or more, two for 40 columns of 8x8 characters. The choice rests on the
// screen's mode and the terminal's size only, so a screen keeps its layout as text comes and goes
// (a shower of circles and then the text over it). Each character the picture still shows is
// drawn as itself in its colours over the blocks; 40-column text is found at any pixel offset
// along each character row: a block of text moved by pixels (a swinging banner) still reads as
// letters, each in the cell nearest its left edge, the next cell blank in its paper. A terminal
// with fewer rows than the screen merges blank character rows (no text shown in them) into fewer
// terminal rows; every row with text keeps a terminal row of its own. Only when more rows hold
// text than the terminal has are the rows scaled evenly, and rows may then be lost. Other screens
// keep their 4:3 shape, scaled to fit.
//
// Drawn as a sixel image, a screen laid out on its grid has its text rows as characters and the
// image over the other rows, each pixel row of it from the picture rows its terminal row shows:
// the console's text stays as crisp as the terminal's own font where the whole picture would be
// scaled down past reading.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/host.h"
#include "pc/render.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/terminal_options.h"

namespace platform::terminal {

// The characters a cell is drawn with: upper half blocks (two pixels a cell), quadrants (2x2)
// or sextants (2x3, from Unicode's Symbols for Legacy Computing).
enum class CellShape { HalfBlocks, Quadrants, Sextants };

// The shape the option asks for; for sixel and detection `known`, the finest one the terminal is
// known to draw well (its own drawing of the block symbols, not a font that may lack them).
CellShape cellShapeFor(TerminalOptions::Graphics graphics, CellShape known);

// A console character the picture still shows: `ch` 0 where there is none.
struct ShownChar {
  std::uint8_t ch = 0;
  Rgb fg = 0, bg = 0;
};

// For every character cell of a graphics screen, the character the console wrote there when
// the cell's pixels still show its glyph exactly: one colour on the glyph's dots, another on the
// rest (blank glyphs show nothing). Out: rows x columns; true when any cell shows a character.
bool findShownText(const pc::Screen& screen, const pc::Picture& picture,
                   std::vector<ShownChar>& out);

// A glyph found on a picture: its left edge at pixel `x` of the band searched.
struct FoundGlyph {
  int x = 0;
  std::uint8_t ch = 0;
  Rgb fg = 0, bg = 0;
  bool operator==(const FoundGlyph&) const = default;
};

// The printable ASCII characters of the 8x8 font that pixel rows y..y+7 of `picture` show
// exactly (one colour on the glyph's dots, another on the rest) at the pixel offset, x modulo 8,
// that shows the most of them (ties to the smaller offset), left to right.
void findBandGlyphs(const pc::Picture& picture, int y, std::vector<FoundGlyph>& out);

// The character rows each of at most `terminalRows` rows shows: terminal row i shows rows
// rowStarts[i] up to rowStarts[i + 1]. Rows with text stay one a row while they fit; blank rows
// are merged, each run of them in proportion to its length (a run given no row joins the text
// row before it, or is left out at the top). Out: the terminal rows used + 1.
std::vector<int> mapTextRows(const std::vector<bool>& hasText, int terminalRows);

// Where a sixel image draws a screen laid out on its character grid: the grid's first cell in the
// frame and its cells across, and for each of its rows the image covers (all but the frame's
// last row, which could scroll) the picture rows it shows, from starts[i] up to starts[i + 1],
// and whether the image draws it (a row without characters) or its cells do.
struct SixelRows {
  int top = 0, left = 0, columns = 0;
  std::vector<int> starts;
  std::vector<bool> image;
};

// Composes graphics screens into terminal cells and keeps what the last composition left, so
// that the next one of the same layout composes only the cells over changed pixels.
class Composer {
 public:
  // The graphics screen (`picture` rendered from `screen`) in `frame` (its size set), the
  // border colour around it. `changed`: only what these rectangles of the picture touch is
  // composed anew (the frame as the previous call left it), or everything when null; a change
  // of layout (shape, frame or picture size, text shown or not) composes everything.
  void compose(const pc::Screen& screen, const pc::Picture& picture, const pc::Changes* changed,
               CellShape shape, Frame& frame);
  // Whether the 4:3 picture is drawn no larger than its own pixels: cells finer than them add
  // no detail, only bytes to send (for a player whose output crosses a network).
  void setDetailCap(bool capped) {
    detailCap_ = capped;
    composed_.reset();
  }
  // Whether the picture is drawn as a sixel image over the cells: a screen on its character grid
  // then has blank cells in its border colour where the image goes (see sixelRows), any other
  // screen border cells only, for one image of the whole picture.
  void setSixel(bool sixel) {
    sixel_ = sixel;
    composed_.reset();
  }
  // For sixel, after a composition: where the image draws the grid, or null for the whole
  // picture as one image.
  const SixelRows* sixelRows() const {
    return sixel_ && composed_ && composed_->perChar ? &sixelRows_ : nullptr;
  }

 private:
  // What the last call composed.
  struct Composed {
    int perChar = 0;  // terminal cells a character on the screen's character grid, 0 for 4:3
    CellShape shape = CellShape::HalfBlocks;
    int columns = 0, rows = 0, cellWidth = 0, cellHeight = 0, pictureWidth = 0, pictureHeight = 0;
    bool operator==(const Composed&) const = default;
  };
  // The terminal cells a character takes when the screen is laid out on its character grid, or 0
  // when it keeps its 4:3 shape.
  int gridCellsPerChar(const pc::Screen& screen, const pc::Picture& picture, CellShape shape,
                       const Frame& frame) const;
  // `dirtyRows`: only the character rows marked are composed anew, unless the rows shown change.
  void composeTextGrid(const pc::Screen& screen, const pc::Picture& picture, int cellsPerChar,
                       const std::vector<bool>* dirtyRows, CellShape shape, Frame& frame);
  // The 40-column screen's text, in the character rows `changed` touches (all when null); out:
  // the rows looked at, in dirtyRows_.
  void findNarrowText(const pc::Screen& screen, const pc::Picture& picture,
                      const pc::Changes* changed);
  void composePicture(const pc::Picture& picture, const pc::Changes* changed, CellShape shape,
                      Frame& frame);
  // Where composePicture draws the 4:3 picture in `frame`, and its sub-pixels across and down.
  struct PictureArea {
    BlockArea cells;
    int subColumns = 0, subRows = 0;
  };
  PictureArea pictureArea(const pc::Picture& picture, CellShape shape, const Frame& frame) const;

  std::optional<Composed> composed_;
  bool detailCap_ = false;
  bool sixel_ = false;
  SixelRows sixelRows_;
  std::vector<Rgb> subPixels_;     // the picture scaled to the cells' sub-pixels
  std::vector<int> rowStarts_;     // the source rows of each sub-pixel row
  std::vector<ShownChar> text_;    // the console text the picture shows, a cell of the grid each
  std::vector<bool> dirtyRows_;    // the character rows changed since the last composition
  std::vector<bool> textRows_;     // the rows that have shown text in this layout
  std::vector<int> shownStarts_;   // the rows shown, as mapTextRows gave them
  std::vector<FoundGlyph> found_;  // a band's glyphs
};

// The block character of any shape that lights the sub-pixels `ch` leaves dark (the lower half
// block for the upper one, the full block for a space), or 0 when `ch` is no block character.
char32_t swappedBlock(char32_t ch);

// The cell that shows the sub-pixels `colours` (row-major: 1x2 for half blocks, 2x2 for
// quadrants, 2x3 for sextants) in two colours: the most frequent one and the most frequent of
// the rest (the upper one of a half block and the lower), every other taken as the nearer.
Cell cellFor(CellShape shape, const Rgb* colours);

}  // namespace platform::terminal
