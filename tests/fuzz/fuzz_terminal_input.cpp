// The terminal host's reading of what a terminal sends: a window size answer (any four 16-bit
// numbers) laid out and drawn into, then arbitrary bytes in chunks at advancing times through
// the key decoder, terminal answers included. Between chunks the decoder is drained at its
// deadline as the host's wait does, unless the chunk says the host was busy then.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/render.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/graphics_cells.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/layout.h"
#include "platform/terminal/painter.h"
#include "tests/fuzz/fuzz_input.h"

namespace term = platform::terminal;

namespace {

std::uint16_t u16(fuzzing::Input& in) {
  const std::uint16_t high = in.byte();
  return static_cast<std::uint16_t>(high << 8 | in.byte());
}

void checkLayout(fuzzing::Input& in) {
  const int columns = u16(in), rows = u16(in), pixelWidth = u16(in), pixelHeight = u16(in);
  const std::uint8_t mode = in.byte();
  const term::Layout l = term::layoutTerminal(columns, rows, pixelWidth, pixelHeight);
  fuzzing::require(l.drawColumns >= 0 && l.drawColumns <= term::kMaxColumns, "drawn columns");
  fuzzing::require(l.drawRows >= 0 && l.drawRows <= term::kMaxRows, "drawn rows");
  fuzzing::require(l.left >= 0 && l.left + l.drawColumns <= l.columns, "drawn cells across");
  fuzzing::require(l.top >= 0 && l.top + l.drawRows <= l.rows, "drawn cells down");

  const int pictureWidth = mode & 1 ? 640 : 320;
  const term::SixelPlace s = term::placeSixel(l, pictureWidth);
  fuzzing::require(s.width >= 4 && s.width <= pictureWidth * term::kMaxSixelScale, "sixel width");
  fuzzing::require(s.height == s.width * 3 / 4, "sixel shape");
  fuzzing::require(s.row >= 0 && s.row < l.rows && s.column >= 0 && s.column < l.columns,
                   "sixel place");

  // The drawn cells at that size (a small picture keeps each input quick), painted from the
  // layout's origin.
  pc::Picture picture;
  picture.width = 64;
  picture.height = 48;
  picture.indices.assign(static_cast<std::size_t>(picture.width) * picture.height, mode >> 4);
  term::Frame frame;
  frame.columns = l.drawColumns;
  frame.rows = l.drawRows;
  const pc::Screen screen;  // no console text on it
  term::Composer composer;
  composer.compose(screen, picture, nullptr, term::CellShape::HalfBlocks, frame);
  fuzzing::require(frame.cells.size() == static_cast<std::size_t>(frame.columns) * frame.rows,
                   "frame cells");
  term::Painter painter(static_cast<term::ColourMode>((mode >> 1) % 3));
  painter.setOrigin(l.top, l.left);
  std::string out;
  painter.paint(frame, out);
  fuzzing::require(out.size() < 64 * frame.cells.size() + 64, "painted bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in(data, size);
  checkLayout(in);

  term::KeyDecoder decoder(in.byte() & 1 ? "vt100" : "xterm");
  double now = 0;
  std::size_t pushed = 0, inputs = 0;
  auto drain = [&] {
    while (auto input = decoder.next(now)) {
      ++inputs;
      fuzzing::require(inputs <= pushed, "every input takes a byte");
      fuzzing::require(input->attributes.size() <= 17, "device attributes kept");
      fuzzing::require(input->kind != term::TerminalInput::Key || input->attributes.empty(),
                       "numbers only in an answer");
      fuzzing::require(input->kind != term::TerminalInput::Status || input->attributes.size() == 1,
                       "one number in a status answer");
    }
    if (auto deadline = decoder.deadline()) fuzzing::require(*deadline > now, "a deadline ahead");
  };
  while (!in.empty()) {
    // A chunk: its length (the high bit multiplies it to reach past 256), the milliseconds
    // after the last one it arrives (the high bit: the host was busy and did not wake at the
    // decoder's deadline).
    const std::uint8_t length = in.byte(), step = in.byte();
    std::string chunk;
    for (int i = 0; i < (length & 0x7F) * (length & 0x80 ? 8 : 1) && !in.empty(); ++i)
      chunk.push_back(static_cast<char>(in.byte()));
    const double arrives = now + (step & 0x7F) / 1000.0;
    if (auto deadline = decoder.deadline(); deadline && *deadline <= arrives && !(step & 0x80)) {
      now = *deadline;
      drain();
    }
    now = arrives;
    decoder.push(chunk, now);
    pushed += chunk.size();
    drain();
  }
  now += term::KeyDecoder::kEscapeTimeout + 1;
  drain();
  fuzzing::require(!decoder.deadline(), "nothing held once the timeout has passed");
  return 0;
}
