#pragma once
// The terminal host's options: what it reads from the command line and documents in --help.
#include <string>

#include "kit/options.h"
#include "kit/speed.h"

namespace platform {

struct TerminalOptions {
  // How graphics screens are drawn: half-block, quadrant or sextant characters, sixel images, or
  // what the terminal says it supports.
  enum class Graphics { Detect, Blocks, Quadrants, Sextants, Sixel } graphics = Graphics::Detect;
  pc::Speed speed = pc::Speed::period();  // the pace of the program's drawing
  std::string recordPath;                 // what was shown as an animated GIF; empty: none
  std::string programName = "program";    // the first word of its messages
  // The screen written as plain lines of text (for screen readers, braille and pipes) instead
  // of being drawn in cells.
  bool text = false;
  // Ctrl+C and Ctrl+\ go to the program as keys instead of interrupting it.
  bool keepCtrlC = false;
};

// The terminal options, filling `options` as the command line is read.
pc::HostOptions terminalHostOptions(TerminalOptions& options);

}  // namespace platform
