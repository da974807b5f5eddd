// The vector level the pixel kernels use: PCSCREENS_SIMD's values, the processor's cap, the
// warning for other values, and the level set for tests.
#include <gtest/gtest.h>

#include <string>

#include "pc/cpu_features.h"

namespace {

using pc::Simd;

TEST(SimdLevel, EnvironmentValueCappedToTheProcessor) {
  struct Case {
    const char* value;
    Simd processor, chosen;
    bool warns;
  };
  // The expected level is the lower of the request and the processor's cap, so avx2 on an sse2
  // processor gives sse2 with no warning. Unknown values fall back to the processor's level and
  // warn; matching is exact, so capitals or a trailing space make a value unknown.
  const Case cases[] = {
      {nullptr, Simd::avx2, Simd::avx2, false},   {"", Simd::ssse3, Simd::ssse3, false},
      {"off", Simd::avx2, Simd::off, false},      {"sse2", Simd::avx2, Simd::sse2, false},
      {"ssse3", Simd::avx2, Simd::ssse3, false},  {"avx2", Simd::avx2, Simd::avx2, false},
      {"avx2", Simd::sse2, Simd::sse2, false},  // above what the processor has
      {"ssse3", Simd::off, Simd::off, false},     {"AVX2", Simd::avx2, Simd::avx2, true},
      {"avx512", Simd::ssse3, Simd::ssse3, true}, {"sse2 ", Simd::avx2, Simd::avx2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // Starts non-empty so the check below fails unless a quiet call clears it.
    std::string warning = "left over";
    EXPECT_EQ(pc::chooseSimd(c.value, c.processor, warning), c.chosen);
    EXPECT_EQ(!warning.empty(), c.warns) << warning;
  }
}

TEST(SimdLevel, WarningShowsTheValueEscapedAndShortened) {
  std::string warning;
  // The quote and backslash must come out as \x22 and \x5c, or the value could blur where its
  // quoted text ends.
  pc::chooseSimd("\x1b[2J\"x\\\x7f\xff", Simd::avx2, warning);
  EXPECT_EQ(warning,
            "PCSCREENS_SIMD: unknown level \"\\x1b[2J\\x22x\\x5c\\x7f\\xff\" ignored (avx2, "
            "ssse3, sse2 or off)");
  // Of 1000 characters, 32 are kept before the dots.
  pc::chooseSimd(std::string(1000, 'a').c_str(), Simd::avx2, warning);
  EXPECT_EQ(warning, "PCSCREENS_SIMD: unknown level \"" + std::string(32, 'a') +
                         "...\" ignored (avx2, ssse3, sse2 or off)");
}

TEST(SimdLevel, NamesAndLevelsGoBothWays) {
  for (Simd level : {Simd::off, Simd::sse2, Simd::ssse3, Simd::avx2})
    EXPECT_EQ(pc::parseSimd(pc::simdName(level)), level);
  EXPECT_FALSE(pc::parseSimd("sse3"));
}

TEST(SimdLevel, LevelSetForTestsIsCappedAndRestorable) {
  const Simd before = pc::useSimd(Simd::off);
  EXPECT_EQ(pc::cpuFeatures(), Simd::off);
  // useSimd returns the level it replaces, here off, not the new one.
  EXPECT_EQ(pc::useSimd(Simd::avx2), Simd::off);
  // Requesting the top level yields the processor's own, whatever machine runs this.
  EXPECT_EQ(pc::cpuFeatures(), pc::processorSimd());
  pc::useSimd(before);
  EXPECT_EQ(pc::cpuFeatures(), before);
}

}  // namespace
