// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "SimulatorProcess.h"
#include "common/ErrorCodes.h"
#include "poolbridge/StratisClient.h"
#include "support/BusTest.h"

namespace SimTest {

// The first of `records` that `matches`, or nullptr.
template <typename Record, typename Match>
const Record* FirstWhere(const std::vector<Record>& records, Match matches) {
    auto found = std::find_if(records.begin(), records.end(), matches);
    return found == records.end() ? nullptr : &*found;
}

// A fresh simulator on the test's private bus and a client of the library connected to it;
// the simulator must stop cleanly when the test ends.
class SimulatorClientTest : public TestSupport::BusTest {
  protected:
    // Starts `argv` (argv[0] is the simulator's path) and connects the client once the
    // simulator is ready. A failure here is fatal: check HasFatalFailure() after it.
    void StartSimulatorAndClient(const std::vector<std::string>& argv) {
        simulator_ = std::make_unique<SimulatorProcess>(argv);
        ASSERT_TRUE(simulator_->WaitUntilReady(std::chrono::seconds(20)))
            << "the simulator did not start";
        Common::Error created = DuravOd::StratisClient::Create(client_);
        ASSERT_FALSE(created.Failed()) << created.Describe();
    }

    void TearDown() override {
        client_.reset();
        if (simulator_ != nullptr) {
            EXPECT_EQ(simulator_->Stop(), 0) << "the simulator did not stop cleanly";
        }
    }

    std::string NewPool(const std::string& name, const std::vector<std::string>& devices) {
        std::string path;
        Common::Error result = client_->CreatePool(name, devices, path);
        EXPECT_FALSE(result.Failed()) << result.Describe();
        return path;
    }

    std::string NewFilesystem(const std::string& poolPath, const std::string& name) {
        std::string path;
        Common::Error result = client_->CreateFilesystem(poolPath, name, path);
        EXPECT_FALSE(result.Failed()) << result.Describe();
        return path;
    }

    std::shared_ptr<DuravOd::StratisClient> client_;

  private:
    std::unique_ptr<SimulatorProcess> simulator_;
};

}  // namespace SimTest
