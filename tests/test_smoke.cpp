/*
 * Constructing the services on a fake host must leave screen mode 0.
 */
#include <gtest/gtest.h>

#include "fake_host.h"
#include "services/services.h"

TEST(Services, ConstructsOnTheStartupTextScreen) {
  testing_support::FakeHost host;
  svc::Services s(host);
  EXPECT_EQ(s.screen().mode, 0);
}
