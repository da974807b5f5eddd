#pragma once
// The animated advertisement screen.
#include "services/services.h"

namespace promo {

// The whole program, from startProgram to endProgram.
void runAdvertisement(svc::Services& s);

}  // namespace promo
