// SPDX-License-Identifier: MIT
// Separate clients on separate threads: eight threads making the process's first clients at
// the same moment, then each calling on its own. ThreadSanitizer runs this test too.
#include <gtest/gtest.h>

#include <barrier>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "poolbridge/StratisClient.h"
#include "support/BusTest.h"
#include "support/FakeDaemon.h"

namespace {

using TestSupport::FakeDaemon;
using TestSupport::ScriptedReply;
using TestSupport::Value;

constexpr int Threads = 8;

class ClientThreads : public TestSupport::BusTest {};

TEST_F(ClientThreads, FirstClientsMadeAtOnceOnEightThreads) {
    std::vector<std::shared_ptr<DuravOd::StratisClient>> clients(Threads);
    std::vector<std::string> failures(Threads);
    {
        std::barrier start(Threads);
        std::vector<std::thread> threads;
        for (int i = 0; i < Threads; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                Common::Error result = DuravOd::StratisClient::Create(clients[i]);
                if (result.Failed()) {
                    failures[i] = result.Describe();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (int i = 0; i < Threads; ++i) {
        EXPECT_EQ(failures[i], "") << "thread " << i;
        ASSERT_NE(clients[i], nullptr);
    }

    FakeDaemon daemon(Bus().Address());
    daemon.SetResponder([](const TestSupport::ReceivedCall&) {
        return ScriptedReply::Return({Value::Variant(Value::String("1.0.6"))});
    });
    std::vector<std::string> versions(Threads);
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < Threads; ++i) {
            threads.emplace_back([&, i] {
                Common::Error result = clients[i]->GetDaemonVersion(versions[i]);
                if (result.Failed()) {
                    versions[i] = result.Describe();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (const std::string& version : versions) {
        EXPECT_EQ(version, "1.0.6");
    }
}

}  // namespace
