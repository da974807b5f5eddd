#pragma once
// A lost connection to the X server (the server ended or crashed while the window is open)
// makes the X library end the process with status 1 by default, which would read as an
// execution error. Watched, the loss is only noted: the host sees displayLost() at its next
// call and ends the run with its own status.
#include <SDL2/SDL_video.h>

namespace platform::window {

// The X library's handlers in place before any connection opens: a failed request is ignored
// from the first one on.
void watchErrors();

// Watches the display connection of `window` when it is an X11 one; elsewhere does nothing.
void watchDisplay(SDL_Window* window);

// Puts the watch's handlers back in place; cheap, called at every display refresh.
void rewatchDisplay();

bool displayLost();

// Says once, on standard error, that the display was lost.
void reportDisplayLost();

}  // namespace platform::window
