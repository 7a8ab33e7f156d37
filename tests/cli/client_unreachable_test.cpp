// SPDX-License-Identifier: MIT
// The client when the daemon or the bus is not there, or the daemon does not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "ClientFixture.h"

namespace CliTest {
namespace {

using Unreachable = ClientTest;

TEST_F(Unreachable, DaemonNotRunning) {
    StopSimulator();
    ProcessResult result = Client({"pool", "list"});
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "poolbridge: cannot list pools: the Stratis daemon is not running: nothing owns "
              "\"org.storage.stratis1\", \"org.storage.stratis2\" or \"org.storage.stratis3\" on "
              "the system bus\n");

    ProcessResult json = Client({"daemon", "version", "--json"});
    EXPECT_EQ(json.status, 4);
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(json.out);
    EXPECT_FALSE(document.contains("api"));
    nlohmann::ordered_json error = document["error"];
    EXPECT_EQ(error["kind"], "daemon-not-running");
    EXPECT_EQ(error["dbus_name"], "org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_EQ(error["chain"][0]["code_name"], "DBusFailure");
}

TEST_F(Unreachable, NoBusAtTheAddress) {
    ProcessResult result =
        Client({"pool", "create", "tank", "/dev/sim/disk1", "-v"},
               {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + Bus().SocketPath() + ".absent"}});
    EXPECT_EQ(result.status, 4);
    EXPECT_TRUE(result.err.starts_with(
        "poolbridge: cannot create pool \"tank\": cannot reach the system bus: "))
        << result.err;
    EXPECT_NE(result.err.find("  DBusFailure (0x5900FA) at Init:347 "
                              "Name=\"org.freedesktop.DBus.Error.FileNotFound\""),
              std::string::npos)
        << result.err;
}

// libdbus gives up on the configuration query after its default timeout of 25 seconds.
TEST_F(Unreachable, DaemonThatDoesNotAnswerInTime) {
    StartSimulator({"--delay-ms", "40000"});
    ProcessResult result = Client({"pool", "list"});
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err,
              "poolbridge: cannot list pools: the Stratis daemon did not answer in time\n");
}

// A daemon or a bus that dies while the client waits ends the call at once, and the client
// says which went away instead of blaming a slow daemon.
TEST_F(Unreachable, PeerThatGoesAwayDuringTheCall) {
    struct Case {
        const char* behaviour;
        bool stopBus;
        const char* kind;
        const char* explanation;
    };
    const Case cases[] = {
        {"DaemonStopped", false, "daemon-went-away",
         "cannot list pools: the Stratis daemon went away during the call"},
        {"BusKilled", true, "bus-went-away", "cannot list pools: the system bus went away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        if (!Bus().Running()) {
            Bus().Restart();
        }
        StartSimulator({"--delay-ms", "20000"});
        auto started = std::chrono::steady_clock::now();
        std::future<ProcessResult> client = std::async(std::launch::async, [this] {
            return Client({"pool", "list", "--json"});
        });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (c.stopBus) {
            Bus().Kill();
        } else {
            StopSimulator();
        }
        ProcessResult result = client.get();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(result.status, 4);
        nlohmann::ordered_json error = nlohmann::ordered_json::parse(result.out)["error"];
        EXPECT_EQ(error["kind"], c.kind);
        EXPECT_EQ(error["message"], c.explanation);
        StopSimulator();
    }
    Bus().Restart();
    StartSimulator();
}

}  // namespace
}  // namespace CliTest
