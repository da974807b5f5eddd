#pragma once
// Runs a test body with the pixel kernels at each vector level the processor has, so that every
// narrower path is checked as the widest one is.
#include <gtest/gtest.h>

#include <functional>

#include "pc/cpu_features.h"

namespace testing_support {

// `body` once per level from off up to the processor's, each under a trace naming the level;
// stops at the first fatal failure. The level in use before is restored afterwards.
inline void atEverySimdLevel(const std::function<void()>& body) {
  struct Restore {
    pc::Simd level = pc::cpuFeatures();
    ~Restore() { pc::useSimd(level); }
  } restore;
  for (int l = 0; l <= static_cast<int>(pc::processorSimd()); ++l) {
    const auto level = static_cast<pc::Simd>(l);
    pc::useSimd(level);
    SCOPED_TRACE(testing::Message() << "vector level " << pc::simdName(level));
    body();
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace testing_support
