#pragma once
// The number-guessing game.
#include "services/services.h"

namespace hunchlot {

// The whole program, from startProgram to endProgram.
void runGame(svc::Services& s);

}  // namespace hunchlot
