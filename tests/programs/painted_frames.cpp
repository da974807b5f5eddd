// Paints a program's screens as the terminal host does, for an independent terminal emulator
// to replay: what each paint wrote, and after it the look each cell should have.
//   painted_frames PROGRAM COLUMNS ROWS COLOURS PAINTS OUT
// PROGRAM promo or hunchlot (which plays one game by typed keys), COLOURS 24, 256 or 16. OUT
// gets, for every paint that wrote something, "bytes N\n" and the N bytes, then "look\n" and one
// line per row of cells, each "U:upper:lower" for a block or space (the colours of its two
// halves) or "codepoint:fg:bg" for another character, colours as the terminal names them:
// six hex digits (24 and 256 colours) or the ANSI number 0..7 (16).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "hunchlot/hunchlot.h"
#include "pc/render.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/graphics_cells.h"
#include "platform/terminal/layout.h"
#include "platform/terminal/painter.h"
#include "promo/promo.h"
#include "services/services.h"
#include "tests/support/test_host.h"

namespace term = platform::terminal;

namespace {

// A colour as the terminal shows it in `mode`.
std::string named(term::ColourMode mode, term::Rgb c) {
  switch (mode) {
    case term::ColourMode::Colours16:
      return std::to_string(term::nearestAnsi16(c) & 7);
    case term::ColourMode::Colours256: {
      const int i = term::nearest256(c) - 16;
      if (i >= 216) {
        const int v = 8 + 10 * (i - 216);
        c = term::Rgb(v) * 0x010101;
      } else {
        static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
        c = (term::Rgb(kLevels[i / 36]) << 16) | (term::Rgb(kLevels[i / 6 % 6]) << 8) |
            term::Rgb(kLevels[i % 6]);
      }
      break;
    }
    default:
      break;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "%06x", c & 0xFFFFFF);
  return hex;
}

void writeLook(const term::Frame& f, term::ColourMode mode, std::ostream& out) {
  out << "look\n";
  for (int r = 0; r < f.rows; ++r) {
    for (int c = 0; c < f.columns; ++c) {
      const term::Cell& cell = f.at(r, c);
      const std::string fg = named(mode, cell.fg), bg = named(mode, cell.bg);
      if (c > 0) out << ' ';
      if (cell.ch == U' ') {
        out << "U:" << bg << ':' << bg;
      } else if (cell.ch == term::kFullBlock) {
        out << "U:" << fg << ':' << fg;
      } else if (cell.ch == term::kUpperHalf) {
        out << "U:" << fg << ':' << bg;
      } else if (cell.ch == U'\u2584') {
        out << "U:" << bg << ':' << fg;
      } else {
        out << static_cast<unsigned long>(cell.ch) << ':' << fg << ':' << bg;
      }
    }
    out << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: painted_frames PROGRAM COLUMNS ROWS COLOURS PAINTS OUT\n";
    return 2;
  }
  const std::string program = argv[1], colours = argv[4];
  const int columns = std::stoi(argv[2]), rows = std::stoi(argv[3]), paints = std::stoi(argv[5]);
  const term::ColourMode mode = colours == "16"    ? term::ColourMode::Colours16
                                : colours == "256" ? term::ColourMode::Colours256
                                                   : term::ColourMode::TrueColour;
  std::ofstream out(argv[6], std::ios::binary);
  const term::Layout layout = term::layoutTerminal(columns, rows, 0, 0);
  term::Painter painter(mode);
  painter.setOrigin(layout.top, layout.left);
  term::Composer composer;
  term::Frame frame;
  pc::Picture picture;
  std::string bytes;
  int painted = 0;

  testing_support::TestHost host;
  host.onWait = [&](pc::WaitFor, const pc::Screen& screen) {
    frame.columns = layout.drawColumns;
    frame.rows = layout.drawRows;
    if (screen.mode == 0) {
      term::composeText(screen, true, frame);
    } else {
      pc::renderPicture(screen, true, true, picture);
      composer.compose(screen, picture, nullptr, term::CellShape::HalfBlocks, frame);
    }
    bytes.clear();
    painter.paint(frame, bytes);
    if (bytes.empty()) return;
    out << "bytes " << bytes.size() << '\n' << bytes;
    writeLook(frame, mode, out);
    if (++painted >= paints) throw pc::Stop{pc::StopReason::Ticks};
  };
  svc::Services s(host);
  try {
    if (program == "hunchlot") {
      // Past the title, guesses with erasures, the game won or not.
      host.typeAsRead("xx50\r25\b\b75\r12\r88\r");
      hunchlot::runGame(s);
    } else {
      promo::runAdvertisement(s);
    }
  } catch (const pc::Stop&) {
  }
  return out.good() ? 0 : 1;
}
