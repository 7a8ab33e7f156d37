// SPDX-License-Identifier: MIT
// Which daemon generation a client talks to: 1.x whenever its name has an owner, else the
// newest of 3.x and 2.x the bus knows, remembered per client and looked for again, 1.x first,
// once that daemon has gone. Fake daemons own the names on the private bus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/impl/DaemonGeneration.h"
#include "support/BusTest.h"
#include "support/ErrorExpectations.h"
#include "support/FakeDaemon.h"

namespace {

using TestSupport::ExpectHead;
using TestSupport::FakeDaemon;
using TestSupport::ScriptedReply;
using V = TestSupport::Value;

constexpr char Stratis1[] = "org.storage.stratis1";
constexpr char Stratis2[] = "org.storage.stratis2";
constexpr char Stratis3[] = "org.storage.stratis3";

// A daemon of one generation that answers every version query with `version`.
std::unique_ptr<FakeDaemon> VersionDaemon(const std::string& bus, const char* name,
                                          const char* version) {
    auto daemon = std::make_unique<FakeDaemon>(bus, name);
    daemon->SetResponder([version](const TestSupport::ReceivedCall&) {
        return ScriptedReply::Return({V::Variant(V::String(version))});
    });
    return daemon;
}

class DaemonGeneration : public TestSupport::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        ASSERT_FALSE(DuravOd::StratisClient::Create(client_).Failed());
    }

    // The version the client reads, or "failed: <error name>".
    std::string Version() {
        std::string version;
        Common::Error result = client_->GetDaemonVersion(version);
        if (result.Failed()) {
            const char* name = Common::ErrorTextField(result.Head(), "Name");
            return std::string("failed: ") + (name != nullptr ? name : "");
        }
        return version;
    }

    std::shared_ptr<DuravOd::StratisClient> client_;
};

TEST_F(DaemonGeneration, EachGenerationAloneIsFoundAndAskedInItsOwnNames) {
    struct Case {
        const char* busName;
        const char* managerPath;
        const char* managerInterface;
    };
    const Case cases[] = {
        {Stratis1, "/org/storage/stratis1", "org.storage.stratis1.Manager"},
        {Stratis2, "/org/storage/stratis2", "org.storage.stratis2.Manager"},
        {Stratis3, "/org/storage/stratis3", "org.storage.stratis3.Manager.r0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busName);
        auto daemon = VersionDaemon(Bus().Address(), c.busName, "9.9.9");
        ASSERT_FALSE(DuravOd::StratisClient::Create(client_).Failed());
        EXPECT_EQ(Version(), "9.9.9");
        EXPECT_EQ(Version(), "9.9.9");
        const auto calls = daemon->Calls();
        ASSERT_EQ(calls.size(), 2u) << "each query reaches the daemon once";
        for (const auto& call : calls) {
            EXPECT_EQ(call.destination, c.busName);
            EXPECT_EQ(call.path, c.managerPath);
            EXPECT_EQ(call.interface, "org.freedesktop.DBus.Properties");
            EXPECT_EQ(call.member, "Get");
            EXPECT_EQ(call.Arguments(),
                      (std::vector<V>{V::String(c.managerInterface), V::String("Version")}));
        }
    }
}

TEST_F(DaemonGeneration, OneXIsPreferredAndTheNewestOfTheOthersComesNext) {
    struct Case {
        const char* name;
        std::vector<const char*> running;
        const char* answers;
    };
    const Case cases[] = {
        {"1.x and 3.x", {Stratis1, Stratis3}, Stratis1},
        {"1.x and 2.x", {Stratis1, Stratis2}, Stratis1},
        {"2.x and 3.x", {Stratis2, Stratis3}, Stratis3},
        {"all three", {Stratis1, Stratis2, Stratis3}, Stratis1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<FakeDaemon>> daemons;
        for (const char* name : c.running) {
            daemons.push_back(VersionDaemon(Bus().Address(), name, name));
        }
        ASSERT_FALSE(DuravOd::StratisClient::Create(client_).Failed());
        EXPECT_EQ(Version(), c.answers);
    }
}

// With no daemon at all the host sees exactly what it saw before newer generations were
// known: the 1.x call's ServiceUnknown at its own line.
TEST_F(DaemonGeneration, NoDaemonIsTheOneXError) {
    std::string version = "kept";
    Common::Error result = client_->GetDaemonVersion(version);
    ExpectHead(result, Common::DBusFailure, "GetDaemonVersion", 372);
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_NE(std::string(Common::ErrorTextField(result.Head(), "Message")).find(Stratis1),
              std::string::npos);
    EXPECT_EQ(result.Head()->cause, nullptr);
    EXPECT_EQ(version, "kept");
}

// Any other failure of the 1.x call is that daemon's answer: no other generation is tried.
TEST_F(DaemonGeneration, OtherFailuresOfTheOneXCallAreReportedAsTheyCame) {
    FakeDaemon first(Bus().Address(), Stratis1);
    auto newer = VersionDaemon(Bus().Address(), Stratis3, "3.8.6");
    first.Queue(ScriptedReply::Error("org.freedesktop.DBus.Error.AccessDenied", "denied"));
    std::string version = "kept";
    Common::Error result = client_->GetDaemonVersion(version);
    ExpectHead(result, Common::DBusFailure, "GetDaemonVersion", 372);
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(newer->CallCount(), 0u);
}

// The daemon a client talks to may be stopped and another generation's started in its
// place while the client lives: the next call finds whichever is there.
TEST_F(DaemonGeneration, GenerationChangesUnderALiveClient) {
    auto daemon = VersionDaemon(Bus().Address(), Stratis1, "1.0.6");
    EXPECT_EQ(Version(), "1.0.6");

    daemon = VersionDaemon(Bus().Address(), Stratis3, "3.8.6");
    EXPECT_EQ(Version(), "3.8.6") << "1.x stopped, 3.x started";
    EXPECT_EQ(Version(), "3.8.6");
    EXPECT_EQ(daemon->CallCount(), 2u);

    daemon = VersionDaemon(Bus().Address(), Stratis2, "2.4.4");
    EXPECT_EQ(Version(), "2.4.4") << "3.x stopped, 2.x started";

    daemon = VersionDaemon(Bus().Address(), Stratis1, "1.0.7");
    EXPECT_EQ(Version(), "1.0.7") << "2.x stopped, 1.x back";

    daemon.reset();
    EXPECT_EQ(Version(), "failed: org.freedesktop.DBus.Error.ServiceUnknown");
    daemon = VersionDaemon(Bus().Address(), Stratis3, "3.0.0");
    EXPECT_EQ(Version(), "3.0.0");
}

// A remembered 3.x daemon that is gone with nothing in its place gives the 1.x error, and a
// 1.x daemon that appears beside a remembered 3.x one is not asked until 3.x goes.
TEST_F(DaemonGeneration, ARememberedDaemonIsKeptUntilItGoes) {
    auto newer = VersionDaemon(Bus().Address(), Stratis3, "3.8.6");
    EXPECT_EQ(Version(), "3.8.6");
    auto first = VersionDaemon(Bus().Address(), Stratis1, "1.0.6");
    EXPECT_EQ(Version(), "3.8.6");
    EXPECT_EQ(first->CallCount(), 0u);
    newer.reset();
    EXPECT_EQ(Version(), "1.0.6");
    first.reset();

    std::string version = "kept";
    ExpectHead(client_->GetDaemonVersion(version), Common::DBusFailure, "GetDaemonVersion", 372);
    EXPECT_EQ(version, "kept");
}

// The daemon leaving mid-call is not "nothing owns the name": the call may have done its work,
// so it is not sent again to another generation.
TEST_F(DaemonGeneration, ADaemonLeavingMidCallIsNotRetriedElsewhere) {
    auto newer = VersionDaemon(Bus().Address(), Stratis3, "3.8.6");
    EXPECT_EQ(Version(), "3.8.6");
    auto leaving = std::make_unique<FakeDaemon>(Bus().Address(), Stratis1);
    newer.reset();
    newer = VersionDaemon(Bus().Address(), Stratis2, "2.4.4");
    leaving->Queue(ScriptedReply::NoReplyAndExit());
    EXPECT_EQ(Version(), "failed: org.freedesktop.DBus.Error.NoReply");
    EXPECT_EQ(newer->CallCount(), 0u);
}

// The API in use, as a host's second interface will report it.
TEST_F(DaemonGeneration, IdentifiesTheDaemonInUse) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    ASSERT_NE(connection, nullptr);
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    const DuravOd::Impl::ClientChannel channel{.connection = connection, .timeouts = {}};
    DuravOd::Impl::DaemonGeneration generation;
    const DuravOd::Impl::ApiGeneration* api = nullptr;

    Common::Error none = DuravOd::Impl::IdentifyDaemon(channel, generation, api);
    ExpectHead(none, Common::DBusFailure, "FindDaemonGeneration", 1309);
    EXPECT_STREQ(Common::ErrorTextField(none.Head(), "Name"),
                 "org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_EQ(api, nullptr);

    {
        FakeDaemon two(Bus().Address(), Stratis2);
        ASSERT_FALSE(DuravOd::Impl::IdentifyDaemon(channel, generation, api).Failed());
        ASSERT_NE(api, nullptr);
        EXPECT_STREQ(api->busName, Stratis2);
        EXPECT_STREQ(generation.BusName(), Stratis2);
        EXPECT_EQ(two.CallCount(), 0u) << "the bus is asked, not the daemon";
    }
    generation.Forget();
    FakeDaemon three(Bus().Address(), Stratis3);
    FakeDaemon one(Bus().Address(), Stratis1);
    ASSERT_FALSE(DuravOd::Impl::IdentifyDaemon(channel, generation, api).Failed());
    EXPECT_STREQ(api->busName, Stratis1);

    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

}  // namespace
