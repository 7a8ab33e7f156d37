// SPDX-License-Identifier: MIT
// The daemon version query end to end, through a private dbus-daemon and the fake daemon, and
// the call frame's refusal of text libdbus would abort on.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/impl/CallFrame.h"
#include "poolbridge/impl/ClientLocation.h"
#include "support/BusTest.h"
#include "support/DBusSpy.h"
#include "support/ErrorExpectations.h"
#include "support/FakeDaemon.h"

namespace {

using TestSupport::FakeDaemon;
using TestSupport::ScriptedReply;
using TestSupport::Value;

class DaemonVersion : public TestSupport::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        ASSERT_FALSE(DuravOd::StratisClient::Create(client_).Failed());
    }

    Common::Error Query(std::string& version) { return client_->GetDaemonVersion(version); }

    std::shared_ptr<DuravOd::StratisClient> client_;
};

using TestSupport::ExpectHead;

TEST_F(DaemonVersion, ReadsTheManagersVersionProperty) {
    if (TestSupport::DBusSpy::Available()) {
        TestSupport::DBusSpy::Instance().Reset();
    }
    FakeDaemon daemon(Bus().Address());
    daemon.Queue(ScriptedReply::Return({Value::Variant(Value::String("1.0.6"))}));
    std::string version = "old";
    ASSERT_FALSE(Query(version).Failed());
    EXPECT_EQ(version, "1.0.6");

    ASSERT_EQ(daemon.CallCount(), 1u);
    const auto call = daemon.Calls().front();
    EXPECT_EQ(call.destination, "org.storage.stratis1");
    EXPECT_EQ(call.path, "/org/storage/stratis1");
    EXPECT_EQ(call.interface, "org.freedesktop.DBus.Properties");
    EXPECT_EQ(call.member, "Get");
    EXPECT_EQ(call.signature, "ss");
    EXPECT_EQ(call.Arguments(), (std::vector<Value>{Value::String("org.storage.stratis1.Manager"),
                                                    Value::String("Version")}));
    if (TestSupport::DBusSpy::Available()) {
        auto sent = TestSupport::DBusSpy::Instance().BlockingCalls();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().member, "Get");
        EXPECT_EQ(sent.back().timeoutMs, -1);
    }
}

TEST_F(DaemonVersion, RepliesOfEveryShape) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        const char* expected;  // the version read, or null when the query fails
        uint32_t code;
        const char* function;
        uint32_t line;
    };
    const Case cases[] = {
        {"empty version", ScriptedReply::Return({Value::Variant(Value::String(""))}), "", 0,
         nullptr, 0},
        {"extra values are ignored",
         ScriptedReply::Return(
             {Value::Variant(Value::String("2.1")), Value::Int32(9), Value::String("x")}),
         "2.1", 0, nullptr, 0},
        {"error reply", ScriptedReply::Error("org.freedesktop.DBus.Error.AccessDenied", "no"),
         nullptr, Common::DBusFailure, "GetDaemonVersion", 372},
        {"no arguments", ScriptedReply::Return(), nullptr, Common::UnexpectedReply,
         "GetDaemonVersion", 376},
        {"number in the variant", ScriptedReply::Return({Value::Variant(Value::UInt32(1))}),
         nullptr, Common::UnexpectedReply, "ExtractFromDBusValue", 87},
        {"string without variant", ScriptedReply::Return({Value::String("1.0.6")}), nullptr,
         Common::UnexpectedReply, "ExtractFromDBusVariant", 107},
    };
    FakeDaemon daemon(Bus().Address());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        daemon.Queue(c.reply);
        std::string version = "kept";
        Common::Error result = Query(version);
        if (c.expected != nullptr) {
            EXPECT_FALSE(result.Failed()) << result.Describe();
            EXPECT_EQ(version, c.expected);
        } else {
            ExpectHead(result, c.code, c.function, c.line);
            EXPECT_EQ(version, "kept");
        }
    }
    Common::Error denied =
        (daemon.Queue(ScriptedReply::Error("org.example.Denied", "go away")), [&] {
            std::string version;
            return Query(version);
        }());
    EXPECT_STREQ(Common::ErrorTextField(denied.Head(), "Name"), "org.example.Denied");
    EXPECT_STREQ(Common::ErrorTextField(denied.Head(), "Message"), "go away");
}

// The call as marshalled; the daemon's record of it is a copy, so its serial reads as 0.
std::string MarshalledBytes(DBusMessage* message) {
    char* marshalled = nullptr;
    int length = 0;
    if (!dbus_message_marshal(message, &marshalled, &length)) {
        return {};
    }
    std::string bytes(marshalled, static_cast<size_t>(length));
    dbus_free(marshalled);
    return bytes;
}

// Every repeated query is the first one byte for byte, and each call gets its own answer.
TEST_F(DaemonVersion, RepeatedQueriesSendTheFirstCallAgain) {
    FakeDaemon daemon(Bus().Address());
    const char* versions[] = {"1.0.6", "1.0.7", "1.0.8"};
    for (const char* version : versions) {
        daemon.Queue(ScriptedReply::Return({Value::Variant(Value::String(version))}));
        daemon.Queue(ScriptedReply::Error("org.example.Refused", "no list"));
    }
    for (const char* expected : versions) {
        std::string version;
        ASSERT_FALSE(Query(version).Failed());
        EXPECT_EQ(version, expected);
        std::vector<DuravOd::StratisPool> pools;
        EXPECT_TRUE(client_->GetConfiguration(pools).Failed());
    }

    const auto calls = daemon.Calls();
    ASSERT_EQ(calls.size(), 6u);
    for (size_t at = 0; at < calls.size(); ++at) {
        SCOPED_TRACE(at);
        const auto& first = calls[at % 2];
        EXPECT_EQ(calls[at].member, at % 2 == 0 ? "Get" : "GetManagedObjects");
        EXPECT_EQ(MarshalledBytes(calls[at].message.get()), MarshalledBytes(first.message.get()));
    }
}

TEST_F(DaemonVersion, DaemonAbsentIsABusErrorAt372) {
    std::string version = "kept";
    Common::Error result = Query(version);
    ExpectHead(result, Common::DBusFailure, "GetDaemonVersion", 372);
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.ServiceUnknown");
    EXPECT_STRNE(Common::ErrorTextField(result.Head(), "Message"), "");
    EXPECT_EQ(version, "kept");
}

TEST_F(DaemonVersion, DaemonLeavingWithoutAReplyComesBackPromptly) {
    FakeDaemon daemon(Bus().Address());
    daemon.Queue(ScriptedReply::NoReplyAndExit());
    std::string version = "kept";
    Common::Error result = Query(version);
    ExpectHead(result, Common::DBusFailure, "GetDaemonVersion", 372);
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.NoReply");
    EXPECT_EQ(version, "kept");
}

// Nothing but the awaited reply is ever read off the client's connection: whatever else arrives
// (the bus's NameAcquired, signals and calls from other peers, a reply that came too late) must
// not pile up there, or the connection stops reading once libdbus's limit is reached.
TEST_F(DaemonVersion, MessagesNobodyWaitsForAreNotKeptAfterACall) {
    SKIP_UNLESS_DBUS_SPY_AVAILABLE();
    TestSupport::DBusSpy::Instance().Reset();
    ASSERT_FALSE(DuravOd::StratisClient::Create(client_).Failed());
    const auto connections = TestSupport::DBusSpy::Instance().ClientConnections();
    ASSERT_EQ(connections.size(), 1u);
    DBusConnection* clientConnection = connections.front().connection;
    FakeDaemon daemon(Bus().Address());
    daemon.SetResponder([](const TestSupport::ReceivedCall&) {
        return ScriptedReply::Return({Value::Variant(Value::String("2.4"))});
    });
    std::string version;
    ASSERT_FALSE(Query(version).Failed());
    const std::string clientName = daemon.Calls().front().sender;

    DBusError error;
    dbus_error_init(&error);
    DBusConnection* peer = dbus_connection_open_private(Bus().Address().c_str(), &error);
    ASSERT_NE(peer, nullptr);
    dbus_connection_set_exit_on_disconnect(peer, FALSE);
    ASSERT_TRUE(dbus_bus_register(peer, &error));
    const std::string noise(1024, 'x');
    for (int i = 0; i < 100; ++i) {
        DBusMessage* signal = dbus_message_new_signal("/org/example", "org.example.Noise", "Noise");
        const char* text = noise.c_str();
        dbus_message_append_args(signal, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        dbus_message_set_destination(signal, clientName.c_str());
        dbus_connection_send(peer, signal, nullptr);
        dbus_message_unref(signal);
    }
    DBusMessage* call = dbus_message_new_method_call(clientName.c_str(), "/org/example",
                                                     "org.example.Noise", "Call");
    dbus_message_set_no_reply(call, TRUE);
    dbus_connection_send(peer, call, nullptr);
    dbus_message_unref(call);
    // The bus handles a peer's messages in order: once it answered this, the noise is on its
    // way to the client, ahead of the client's next reply.
    char* busId = dbus_bus_get_id(peer, &error);
    ASSERT_NE(busId, nullptr);
    dbus_free(busId);
    dbus_connection_close(peer);
    dbus_connection_unref(peer);

    ASSERT_FALSE(Query(version).Failed());
    EXPECT_EQ(version, "2.4");
    EXPECT_EQ(dbus_connection_get_dispatch_status(clientConnection), DBUS_DISPATCH_COMPLETE)
        << "messages the client never asked for stay queued on its connection";
}

// Text that is not UTF-8 never reaches libdbus, which would abort the process.
TEST_F(DaemonVersion, FrameRefusesInvalidTextAndSendsNothing) {
    FakeDaemon daemon(Bus().Address());
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    ASSERT_NE(connection, nullptr);
    dbus_connection_set_exit_on_disconnect(connection, FALSE);

    const std::string invalid = "pool\xff\xfe";
    bool read = false;
    Common::Error result = DuravOd::Impl::CallMethod(
        connection, DuravOd::Impl::CreatePoolCall, DuravOd::Impl::ManagerPath,
        [&](DuravOd::Impl::MessageWriter& writer) {
            writer.String("fine");
            writer.StringArray({"/dev/a", invalid});
        },
        [&](DBusMessageIter&) {
            read = true;
            return Common::Error();
        });
    ExpectHead(result, Common::DBusFailure, "CreatePool", 423);
    EXPECT_STREQ(Common::ErrorTextField(result.Head(), "Name"),
                 "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_FALSE(read);
    EXPECT_FALSE(daemon.WaitForCalls(1, std::chrono::milliseconds(200)));

    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

}  // namespace
