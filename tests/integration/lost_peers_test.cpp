// SPDX-License-Identifier: MIT
// The daemon or the bus going away under a live client: every operation comes back promptly
// with the bus's answer, and the client, or a new one on a new bus, carries on.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "support/BusTest.h"
#include "support/ErrorExpectations.h"
#include "support/FakeDaemon.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using DuravOd::StratisClient;
using TestSupport::ExpectHead;
using TestSupport::FakeDaemon;
using TestSupport::ScriptedReply;
using TestSupport::Value;

constexpr char PoolPath[] = "/org/storage/stratis1/1";
constexpr char FilesystemPath[] = "/org/storage/stratis1/2";
// Far below any call's timeout: a lost peer is reported at once, not when the time is up.
constexpr auto Promptly = 2s;

std::string Field(const Common::Error& error, const char* name) {
    const char* text = Common::ErrorTextField(error.Head(), name);
    return text != nullptr ? text : "";
}

struct Operation {
    const char* name;
    std::function<Common::Error(StratisClient&)> run;
    uint32_t callFailedLine;
};

std::vector<Operation> Operations() {
    return {
        {"GetDaemonVersion",
         [](StratisClient& c) {
             std::string version;
             return c.GetDaemonVersion(version);
         },
         372},
        {"GetConfiguration",
         [](StratisClient& c) {
             std::vector<DuravOd::StratisPool> pools;
             return c.GetConfiguration(pools);
         },
         389},
        {"CreatePool",
         [](StratisClient& c) {
             std::string path;
             return c.CreatePool("pool1", {"/dev/vdb"}, path);
         },
         427},
        {"AddCacheDevices",
         [](StratisClient& c) { return c.AddCacheDevices(PoolPath, {"/dev/vdc"}); }, 460},
        {"CreateFilesystem",
         [](StratisClient& c) {
             std::string path;
             return c.CreateFilesystem(PoolPath, "fs1", path);
         },
         484},
        {"DestroyPool", [](StratisClient& c) { return c.DestroyPool(PoolPath); }, 519},
        {"DestroyFilesystem",
         [](StratisClient& c) { return c.DestroyFilesystem(PoolPath, FilesystemPath); }, 547},
    };
}

std::string VersionFrom(StratisClient& client) {
    std::string version;
    Common::Error result = client.GetDaemonVersion(version);
    return result.Failed() ? result.Describe() : version;
}

ScriptedReply Version(const char* version) {
    return ScriptedReply::Return({Value::Variant(Value::String(version))});
}

class LostPeers : public TestSupport::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        ASSERT_FALSE(StratisClient::Create(client_).Failed());
    }

    std::shared_ptr<StratisClient> client_;
};

TEST_F(LostPeers, DaemonGoneDuringTheCallGivesNoReplyAtOnceAndTheClientCarriesOn) {
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        {
            FakeDaemon daemon(Bus().Address());
            daemon.Queue(ScriptedReply::NoReplyAndExit());
            auto start = Clock::now();
            Common::Error result = op.run(*client_);
            EXPECT_LT(Clock::now() - start, Promptly);
            ExpectHead(result, Common::DBusFailure, op.name, op.callFailedLine);
            EXPECT_EQ(Field(result, "Name"), "org.freedesktop.DBus.Error.NoReply");
        }
        FakeDaemon back(Bus().Address());
        back.Queue(Version("1.0.6"));
        EXPECT_EQ(VersionFrom(*client_), "1.0.6");
    }
}

TEST_F(LostPeers, ADaemonReplacedUnderALiveClientIsTheOneThatAnswers) {
    {
        FakeDaemon first(Bus().Address());
        first.Queue(Version("1.0.5"));
        EXPECT_EQ(VersionFrom(*client_), "1.0.5");
    }
    FakeDaemon second(Bus().Address());
    second.Queue(Version("1.0.6"));
    EXPECT_EQ(VersionFrom(*client_), "1.0.6");
    EXPECT_EQ(second.CallCount(), 1u);
}

// libdbus's words for a connection lost during a call, which tell it from a timeout.
TEST_F(LostPeers, BusGoneDuringTheCallThenDisconnectedThenANewClientOnANewBus) {
    FakeDaemon daemon(Bus().Address());
    daemon.Queue(ScriptedReply::Return({Value::Variant(Value::String("late"))}).After(10s));
    std::thread killer([this] {
        std::this_thread::sleep_for(200ms);
        Bus().Kill();
    });
    auto start = Clock::now();
    std::string version = "kept";
    Common::Error during = client_->GetDaemonVersion(version);
    auto took = Clock::now() - start;
    killer.join();
    ExpectHead(during, Common::DBusFailure, "GetDaemonVersion", 372);
    EXPECT_EQ(Field(during, "Name"), "org.freedesktop.DBus.Error.Disconnected");
    EXPECT_EQ(Field(during, "Message"), "Connection was disconnected before a reply was received");
    EXPECT_LT(took, Promptly);
    EXPECT_EQ(version, "kept");

    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        Common::Error later = op.run(*client_);
        ExpectHead(later, Common::DBusFailure, op.name, op.callFailedLine);
        EXPECT_EQ(Field(later, "Name"), "org.freedesktop.DBus.Error.Disconnected");
    }

    Bus().Restart();
    std::shared_ptr<StratisClient> fresh;
    ASSERT_FALSE(StratisClient::Create(fresh).Failed());
    FakeDaemon onTheNewBus(Bus().Address());
    onTheNewBus.Queue(Version("1.0.6"));
    EXPECT_EQ(VersionFrom(*fresh), "1.0.6");
}

}  // namespace
