// SPDX-License-Identifier: MIT
// The client factory and the client's ownership of its bus connection.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "common/ErrorRecords.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/impl/ClientLocation.h"
#include "support/BusTest.h"
#include "support/DBusSpy.h"

namespace {

using Event = TestSupport::DBusSpy::Event;
using Fault = TestSupport::DBusSpy::BusGetFault;
using DuravOd::StratisClient;

struct DBusErrorText {
    std::string name, message;
};

// What libdbus itself says when it cannot reach the system bus.
DBusErrorText SystemBusConnectError() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    EXPECT_EQ(connection, nullptr);
    DBusErrorText text{error.name ? error.name : "", error.message ? error.message : ""};
    dbus_error_free(&error);
    return text;
}

void ExpectRaisedInInit(const Common::ErrorInfo* record, uint32_t line) {
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->code, Common::DBusFailure);
    EXPECT_EQ(record->cause, nullptr);
    EXPECT_EQ(record->location.id, DuravOd::Impl::ModuleLocationBase + line);
    EXPECT_STREQ(record->location.file, "core/linex/poolbridge/impl/stratis");
    EXPECT_STREQ(record->location.function, "Init");
    EXPECT_EQ(record->location.line, line);
}

class ClientFactoryTest : public TestSupport::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        Spy().Reset();
    }

    TestSupport::DBusSpy& Spy() { return TestSupport::DBusSpy::Instance(); }

    std::vector<Event> EventsOf(size_t opened) {
        auto connections = Spy().ClientConnections();
        return opened < connections.size() ? connections[opened].events : std::vector<Event>{};
    }

    DBusConnection* Opened(size_t index) {
        auto connections = Spy().ClientConnections();
        return index < connections.size() ? connections[index].connection : nullptr;
    }
};

TEST_F(ClientFactoryTest, UnreachableBusGivesLibdbusErrorAndLeavesClientAsItWas) {
    for (bool holdsOlderClient : {false, true}) {
        SCOPED_TRACE(holdsOlderClient ? "client held an older one" : "client was null");
        std::shared_ptr<StratisClient> client;
        if (holdsOlderClient) {
            ASSERT_FALSE(StratisClient::Create(client).Failed());
        }
        StratisClient* before = client.get();
        Bus().Kill();
        DBusErrorText expected = SystemBusConnectError();

        Common::Error result = StratisClient::Create(client);

        ASSERT_TRUE(result.Failed());
        ExpectRaisedInInit(result.Head(), 347);
        EXPECT_EQ(result.Head()->kind, &Common::DBusErrorKind);
        EXPECT_EQ(Common::ErrorTextField(result.Head(), "Name"), expected.name);
        EXPECT_EQ(Common::ErrorTextField(result.Head(), "Message"), expected.message);
        EXPECT_FALSE(expected.name.empty());
        EXPECT_EQ(client.get(), before);
        client.reset();
        Bus().Restart();
    }
}

TEST_F(ClientFactoryTest, FailedInitReleasesWhateverConnectionLibdbusGave) {
    SKIP_UNLESS_DBUS_SPY_AVAILABLE();
    struct Row {
        const char* behaviour;
        Fault fault;
        uint32_t line;
        const Common::ErrorInfoKind* kind;
        std::vector<Event> releasedConnection;
    };
    const Row rows[] = {
        {"no connection and no reason", Fault::NoConnectionNoError, 349, &Common::BasicKind, {}},
        {"a connection together with an error",
         Fault::ConnectionAndError,
         347,
         &Common::DBusErrorKind,
         {Event::Close, Event::Unref}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.behaviour);
        Spy().Reset();
        Spy().InjectBusGetFault(row.fault);
        std::shared_ptr<StratisClient> client;

        Common::Error result = StratisClient::Create(client);

        ASSERT_TRUE(result.Failed());
        ExpectRaisedInInit(result.Head(), row.line);
        EXPECT_EQ(result.Head()->kind, row.kind);
        EXPECT_EQ(client, nullptr);
        EXPECT_EQ(EventsOf(0), row.releasedConnection);
    }
}

TEST_F(ClientFactoryTest, CreateOnThePrivateBusGivesAConnectedClient) {
    std::shared_ptr<StratisClient> client;
    Common::Error result = StratisClient::Create(client);
    EXPECT_FALSE(result.Failed());
    EXPECT_EQ(result.Head(), nullptr);
    ASSERT_NE(client, nullptr);
    if (TestSupport::DBusSpy::Available()) {
        ASSERT_NE(Opened(0), nullptr);
        EXPECT_TRUE(dbus_connection_get_is_connected(Opened(0)));
        EXPECT_TRUE(EventsOf(0).empty());
    }
}

TEST_F(ClientFactoryTest, ReleasingTheLastOwnerClosesThenUnrefsOnce) {
    SKIP_UNLESS_DBUS_SPY_AVAILABLE();
    std::shared_ptr<StratisClient> client;
    ASSERT_FALSE(StratisClient::Create(client).Failed());
    std::shared_ptr<StratisClient> second = client;

    client.reset();
    EXPECT_TRUE(EventsOf(0).empty()) << "a second owner keeps the client";
    EXPECT_TRUE(dbus_connection_get_is_connected(Opened(0)));

    second.reset();
    EXPECT_EQ(EventsOf(0), (std::vector<Event>{Event::Close, Event::Unref}));
}

TEST_F(ClientFactoryTest, CreateReplacesAnOlderClientAndReleasesItThen) {
    SKIP_UNLESS_DBUS_SPY_AVAILABLE();
    std::shared_ptr<StratisClient> client;
    ASSERT_FALSE(StratisClient::Create(client).Failed());
    StratisClient* older = client.get();

    ASSERT_FALSE(StratisClient::Create(client).Failed());
    EXPECT_NE(client.get(), older);
    EXPECT_EQ(EventsOf(0), (std::vector<Event>{Event::Close, Event::Unref}));
    EXPECT_TRUE(EventsOf(1).empty());

    client.reset();
    EXPECT_EQ(EventsOf(1), (std::vector<Event>{Event::Close, Event::Unref}));
}

TEST_F(ClientFactoryTest, LosingTheBusDoesNotEndTheProcess) {
    SKIP_UNLESS_DBUS_SPY_AVAILABLE();
    std::shared_ptr<StratisClient> client;
    ASSERT_FALSE(StratisClient::Create(client).Failed());
    DBusConnection* connection = Opened(0);
    ASSERT_NE(connection, nullptr);

    Bus().Kill();
    // Dispatching the disconnection is where libdbus would exit the process if asked to.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (dbus_connection_read_write_dispatch(connection, 50) &&
           std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_FALSE(dbus_connection_get_is_connected(connection));

    client.reset();
    EXPECT_EQ(EventsOf(0), (std::vector<Event>{Event::Close, Event::Unref}));
}

}  // namespace
