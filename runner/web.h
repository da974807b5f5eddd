#pragma once
/// @file
/// The browser page's runner: the program runs on the web host whenever the page starts it, the
/// first time when the page has loaded and again after each end when the user asks.
#include "runner/run.h"

namespace runner {

/// Keeps `body` for the page's start calls and returns at once; the page then runs it.
int runInPage(ProgramBody body);

}  // namespace runner
