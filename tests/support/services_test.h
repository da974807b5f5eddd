#pragma once
// The fixture of the services' tests: a started program's services over the test host.
#include <gtest/gtest.h>

#include "services/services.h"
#include "support/test_host.h"

namespace testing_support {

class ServicesTest : public ::testing::Test {
 protected:
  TestHost host;
  svc::Services s{host};

  void SetUp() override { s.startProgram(); }

  const pc::Screen& screen() const { return s.screen(); }
  // The colour index of pixel (x, y) of the graphics screen.
  int at(int x, int y) const { return screen().pixels[y * screen().width + x]; }
};

}  // namespace testing_support
