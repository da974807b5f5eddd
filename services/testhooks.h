#pragma once
// Knobs for tests that the programs have no use for.
#include <cstddef>

#include "services/services.h"

namespace svc::testhooks {

struct Access {
  // Working storage of fillRegion, in pending runs; beyond it the fill fails with error 201.
  static void setFillStorage(Services& s, std::size_t runs) { s.graphics_.fillLimit = runs; }
};

inline void setFillStorage(Services& s, std::size_t runs) {
  Access::setFillStorage(s, runs);
}

}  // namespace svc::testhooks
