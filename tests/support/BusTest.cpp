// SPDX-License-Identifier: MIT
#include "support/BusTest.h"

#include <exception>
#include <iostream>
#include <memory>

namespace TestSupport {
namespace {

std::unique_ptr<PrivateBus>& BusSlot() {
    static std::unique_ptr<PrivateBus> bus;
    return bus;
}

class BusEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        try {
            BusSlot() = std::make_unique<PrivateBus>();
            BusSlot()->Start();
        } catch (const std::exception& problem) {
            FAIL() << problem.what();
        }
    }
    void TearDown() override { BusSlot().reset(); }
};

// Tests that take the bus away leave it to this listener to bring it back for the next test.
class BusRestorer : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        PrivateBus* bus = BusSlot().get();
        if (bus == nullptr || bus->Running()) {
            return;
        }
        try {
            bus->Restart();
        } catch (const std::exception& problem) {
            std::cerr << "after " << test.name() << ": " << problem.what() << '\n';
        }
    }
};

const bool Registered = [] {
    ::testing::AddGlobalTestEnvironment(new BusEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new BusRestorer);
    return true;
}();

}  // namespace

PrivateBus& SharedBus() {
    return *BusSlot();
}

void BusTest::SetUp() {
    ASSERT_NE(BusSlot(), nullptr) << "the private bus was not created";
    ASSERT_TRUE(BusSlot()->Running()) << "the private bus is not running";
}

}  // namespace TestSupport
