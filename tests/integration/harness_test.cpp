// SPDX-License-Identifier: MIT
// The test harness itself: the private bus, the fake daemon seen through a plain libdbus
// client, and the value trees written into and read back from messages.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/BusTest.h"
#include "support/DBusValue.h"
#include "support/FakeDaemon.h"
#include "support/ManagedObjects.h"

namespace TestSupport {
namespace {

using namespace std::chrono_literals;
using V = Value;

struct ValueCase {
    const char* name;
    std::vector<Value> values;
};

// One row per shape a reply reader meets: every basic type at its edges, nesting, empties.
std::vector<ValueCase> ValueCases() {
    return {
        {"text types",
         {V::String("pool"), V::ObjectPath("/org/storage/stratis1/1"), V::Signature("a{sv}"),
          V::String("")}},
        {"integer edges",
         {V::Byte(255), V::Boolean(true), V::Int16(std::numeric_limits<int16_t>::min()),
          V::UInt16(65535), V::Int32(-1), V::UInt32(std::numeric_limits<uint32_t>::max()),
          V::Int64(std::numeric_limits<int64_t>::min()),
          V::UInt64(std::numeric_limits<uint64_t>::max()), V::Double(-0.5)}},
        {"create pool result",
         {V::Struct({V::Boolean(true), V::ObjectPath("/p")}), V::UInt16(0), V::String("ok")}},
        {"empty containers", {V::Array("s"), V::Dict("s", "v"), V::Array("(oas)")}},
        {"variants",
         {V::Variant(V::String("2.4.0")), V::Variant(V::Variant(V::UInt64(7))),
          V::Variant(V::Array({V::ObjectPath("/a")}))}},
        {"managed objects",
         {ManagedObjects({{"/org/storage/stratis1/pool",
                           {{"org.storage.stratis1.pool",
                             Properties({{"Name", V::String("p")}, {"Tier", V::UInt16(1)}})},
                            {"org.freedesktop.DBus.Properties", Properties({})}}},
                          {"/org/storage/stratis1/empty", {}}})}},
        {"none", {}},
    };
}

class FakeDaemonHarness : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        daemon_ = std::make_unique<FakeDaemon>(Bus().Address());
        DBusError error;
        dbus_error_init(&error);
        client_ = dbus_connection_open_private(Bus().Address().c_str(), &error);
        ASSERT_NE(client_, nullptr) << error.message;
        ASSERT_TRUE(dbus_bus_register(client_, &error)) << error.message;
    }

    void TearDown() override {
        if (client_ != nullptr) {
            dbus_connection_close(client_);
            dbus_connection_unref(client_);
        }
        daemon_.reset();
    }

    // One call to the daemon's manager; `error` receives any D-Bus error.
    OwnedMessage Call(DBusError& error, const std::vector<Value>& arguments = {},
                      int timeoutMs = 5000) {
        OwnedMessage call(
            dbus_message_new_method_call("org.storage.stratis1", "/org/storage/stratis1",
                                         "org.storage.stratis1.Manager", "CreatePool"));
        AppendValues(call.get(), arguments);
        return OwnedMessage(
            dbus_connection_send_with_reply_and_block(client_, call.get(), timeoutMs, &error));
    }

    struct CallError {
        std::string name, message;
    };
    CallError CallExpectingError(int timeoutMs = 5000) {
        DBusError error;
        dbus_error_init(&error);
        OwnedMessage reply = Call(error, {}, timeoutMs);
        EXPECT_EQ(reply, nullptr);
        CallError result{error.name ? error.name : "", error.message ? error.message : ""};
        dbus_error_free(&error);
        return result;
    }

    std::unique_ptr<FakeDaemon> daemon_;
    DBusConnection* client_ = nullptr;
};

TEST_F(FakeDaemonHarness, ScriptedRepliesArriveIntact) {
    for (const ValueCase& row : ValueCases()) {
        SCOPED_TRACE(row.name);
        daemon_->Queue(ScriptedReply::Return(row.values));
        DBusError error;
        dbus_error_init(&error);
        OwnedMessage reply = Call(error);
        ASSERT_NE(reply, nullptr) << error.message;
        EXPECT_EQ(ReadValues(reply.get()), row.values);
    }
    EXPECT_TRUE(daemon_->ScriptProblems().empty());
}

TEST_F(FakeDaemonHarness, ErrorRepliesCarryNameAndMessage) {
    daemon_->Queue(ScriptedReply::Error("org.storage.stratis1.Error.Busy", "busy now"));
    CallError scripted = CallExpectingError();
    EXPECT_EQ(scripted.name, "org.storage.stratis1.Error.Busy");
    EXPECT_EQ(scripted.message, "busy now");

    CallError unscripted = CallExpectingError();
    EXPECT_EQ(unscripted.name, "org.freedesktop.DBus.Error.Failed");
    EXPECT_EQ(unscripted.message, "no scripted reply");
}

TEST_F(FakeDaemonHarness, ReturnWithoutValuesHasNoArguments) {
    daemon_->Queue(ScriptedReply::Return());
    DBusError error;
    dbus_error_init(&error);
    OwnedMessage reply = Call(error);
    ASSERT_NE(reply, nullptr) << error.message;
    DBusMessageIter iterator;
    EXPECT_FALSE(dbus_message_iter_init(reply.get(), &iterator));
    EXPECT_EQ(dbus_message_get_type(reply.get()), DBUS_MESSAGE_TYPE_METHOD_RETURN);
}

TEST_F(FakeDaemonHarness, NoReplyAndExitFailsTheCallPromptly) {
    daemon_->Queue(ScriptedReply::NoReplyAndExit());
    auto start = std::chrono::steady_clock::now();
    CallError lost = CallExpectingError(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(lost.name, DBUS_ERROR_NO_REPLY);
    EXPECT_TRUE(daemon_->Exited());
    EXPECT_FALSE(dbus_bus_name_has_owner(client_, "org.storage.stratis1", nullptr));
}

TEST_F(FakeDaemonHarness, RecordsEveryCallWithItsArguments) {
    std::vector<Value> arguments{V::String("pool"), V::Struct({V::Boolean(true), V::UInt16(0)}),
                                 V::Array({V::String("/dev/vdb"), V::String("/dev/vdc")})};
    DBusError error;
    dbus_error_init(&error);
    Call(error, arguments);
    dbus_error_free(&error);
    ASSERT_TRUE(daemon_->WaitForCalls(1));

    std::vector<ReceivedCall> calls = daemon_->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sender, dbus_bus_get_unique_name(client_));
    EXPECT_EQ(calls[0].destination, "org.storage.stratis1");
    EXPECT_EQ(calls[0].path, "/org/storage/stratis1");
    EXPECT_EQ(calls[0].interface, "org.storage.stratis1.Manager");
    EXPECT_EQ(calls[0].member, "CreatePool");
    EXPECT_EQ(calls[0].signature, "s(bq)as");
    EXPECT_EQ(calls[0].Arguments(), arguments);
}

TEST_F(FakeDaemonHarness, ResponderAnswersFromTheCallAfterItsDelay) {
    daemon_->SetResponder([](const ReceivedCall& call) {
        return ScriptedReply::Return({V::String(call.member)}).After(100ms);
    });
    auto start = std::chrono::steady_clock::now();
    DBusError error;
    dbus_error_init(&error);
    OwnedMessage reply = Call(error);
    ASSERT_NE(reply, nullptr) << error.message;
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(ReadValues(reply.get()), std::vector<Value>{V::String("CreatePool")});
}

TEST_F(FakeDaemonHarness, RefusedScriptBecomesAnErrorReplyNotAnAbort) {
    daemon_->Queue(ScriptedReply::Return({V::ObjectPath("no/leading/slash")}));
    daemon_->Queue(ScriptedReply::Error("not an error name", "x"));
    EXPECT_EQ(CallExpectingError().name, "org.poolbridge.Test.Error.BadScript");
    EXPECT_EQ(CallExpectingError().name, "org.poolbridge.Test.Error.BadScript");
    EXPECT_EQ(daemon_->ScriptProblems().size(), 2u);
}

TEST_F(FakeDaemonHarness, DaemonOutlivesItsBus) {
    Bus().Kill();
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!daemon_->Exited() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(daemon_->Exited());
}

class PrivateBusTest : public BusTest {};

TEST_F(PrivateBusTest, SystemBusAddressNamesThePrivateSocket) {
    ASSERT_NE(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"), nullptr);
    EXPECT_EQ(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"), Bus().Address());
    EXPECT_EQ(Bus().SocketPath().rfind("/tmp/poolbridge-bus-", 0), 0u);
}

TEST_F(PrivateBusTest, KillRemovesTheSocketAndRestartReusesTheAddress) {
    std::string address = Bus().Address();
    struct stat status;
    Bus().Kill();
    EXPECT_FALSE(Bus().Running());
    EXPECT_NE(stat(Bus().SocketPath().c_str(), &status), 0);
    EXPECT_THROW(FakeDaemon{address}, std::runtime_error);

    Bus().Restart();
    EXPECT_EQ(Bus().Address(), address);
    EXPECT_NO_THROW(FakeDaemon{address});
}

TEST(DBusValueMessage, ValuesSurviveMarshallingInMemory) {
    for (MessageKind kind : {MessageKind::MethodReturn, MessageKind::Signal}) {
        for (const ValueCase& row : ValueCases()) {
            SCOPED_TRACE(row.name);
            OwnedMessage message = MakeMessage(row.values, kind);
            EXPECT_EQ(ReadValues(message.get()), row.values);
        }
    }
}

TEST(DBusValueMessage, RawStringReachesTheReaderUnvalidated) {
    const std::string bytes("a\xff\xfe\0b", 5);
    OwnedMessage message = MakeMessage({V::UInt16(1), V::Variant(V::RawString(bytes))});
    DBusMessageIter iterator, inner;
    ASSERT_TRUE(dbus_message_iter_init(message.get(), &iterator));
    ASSERT_TRUE(dbus_message_iter_next(&iterator));
    dbus_message_iter_recurse(&iterator, &inner);
    const char* text = nullptr;
    dbus_message_iter_get_basic(&inner, &text);
    EXPECT_EQ(std::string(text, bytes.size()), bytes);
    EXPECT_FALSE(dbus_validate_utf8(text, nullptr));
}

TEST(DBusValueMessage, ValuesLibdbusWouldAbortOnAreRefused) {
    OwnedMessage message(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
    std::vector<Value> refused{V::String("\xff"),
                               V::String(std::string("a\0b", 3)),
                               V::RawString("x"),
                               V::ObjectPath("/a/"),
                               V::Signature("a{"),
                               V::Struct({}),
                               V::Array("s", {V::Int32(1)}),
                               V::Dict("v", "s")};
    for (const Value& value : refused) {
        SCOPED_TRACE(ToString(value));
        EXPECT_THROW(AppendValues(message.get(), {value}), std::invalid_argument);
    }
}

TEST(DBusValueMessage, TenThousandManagedObjectsMakeOneMessage) {
    std::vector<ManagedObject> objects;
    for (int index = 0; index < 10000; ++index) {
        std::string path = "/org/storage/stratis1/" + std::to_string(index);
        objects.push_back({path,
                           {{"org.storage.stratis1.filesystem",
                             Properties({{"Name", V::String("fs" + std::to_string(index))},
                                         {"Uuid", V::String(std::string(32, 'a'))},
                                         {"Devnode", V::String("/dev/stratis/p/fs")},
                                         {"Used", V::String("1024")},
                                         {"Pool", V::ObjectPath("/org/storage/stratis1/p")}})}}});
    }
    OwnedMessage message = MakeMessage({ManagedObjects(std::move(objects))});
    EXPECT_STREQ(dbus_message_get_signature(message.get()), "a{oa{sa{sv}}}");
    DBusMessageIter reply, objectsRead;
    ASSERT_TRUE(dbus_message_iter_init(message.get(), &reply));
    dbus_message_iter_recurse(&reply, &objectsRead);
    size_t count = 0;
    while (dbus_message_iter_get_arg_type(&objectsRead) == DBUS_TYPE_DICT_ENTRY) {
        ++count;
        dbus_message_iter_next(&objectsRead);
    }
    EXPECT_EQ(count, 10000u);
}

}  // namespace
}  // namespace TestSupport
