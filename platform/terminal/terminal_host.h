#pragma once
// The terminal host: the program in the terminal it was started from (locally or over SSH),
// drawn with character cells and colours, keys read from the terminal, the bell for the beep.
#include <memory>
#include <string>

#include "pc/host.h"
#include "platform/terminal/terminal_options.h"

namespace platform {

// Whether standard input and output are both a terminal.
bool onTerminal();

// Takes over the terminal (raw mode, alternate screen). Returns null and sets `error` (one
// line) when standard input and output are not a terminal.
std::unique_ptr<pc::Host> makeTerminalHost(const TerminalOptions& options, std::string& error);

}  // namespace platform
