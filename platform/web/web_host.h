#pragma once
// The web host: the program in a browser page, compiled to WebAssembly. One thread: the
// program's waits give the browser its turn (Asyncify) and resume on a key, a clock tick or a
// blink phase. The picture goes into a canvas at most once per display refresh, only the area
// that changed; keys come from the page's key events, the beep from Web Audio, the clock from
// the browser's monotonic clock anchored at the local time of day.
//
// The page (page.js) calls in through the functions web_host.cpp exports; while a web host
// exists it is the one they reach.
#include <memory>

#include "pc/host.h"

namespace platform {

// The host of one run; the page's ?speed chooses its speed, as --speed does.
std::unique_ptr<pc::Host> makeWebHost();

// Whether the page asks for ?shuffle: the program's random generator seeded from the clock at
// each start, as --shuffle does.
bool pageShuffles();

}  // namespace platform
