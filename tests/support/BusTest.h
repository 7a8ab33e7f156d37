// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include "support/PrivateBus.h"

namespace TestSupport {

// The private bus of this test process. A binary that links this file gets a global test
// environment that starts the bus before its first test and stops it after its last, and
// a listener that starts it again after any test that killed or stopped it.
PrivateBus& SharedBus();

// Base of tests that need the bus: fails the test at once when the bus is not up.
class BusTest : public ::testing::Test {
  protected:
    void SetUp() override;
    PrivateBus& Bus() { return SharedBus(); }
};

}  // namespace TestSupport
