// SPDX-License-Identifier: MIT
// A call larger than the system bus takes in one message would cost the client its connection
// (the bus drops a peer that sends one): it is refused before anything is sent.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/impl/CallFrame.h"
#include "support/BusTest.h"
#include "support/ErrorExpectations.h"
#include "support/FakeDaemon.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::ExpectHead;
using TestSupport::FakeDaemon;
using TestSupport::ScriptedReply;
using TestSupport::Value;

constexpr size_t MiB = 1024 * 1024;

std::string Field(const Common::Error& error, const char* name) {
    const char* text = Common::ErrorTextField(error.Head(), name);
    return text != nullptr ? text : "";
}

void ExpectLimitsExceeded(const Common::Error& result, const char* function, uint32_t line,
                          size_t limit) {
    ExpectHead(result, Common::DBusFailure, function, line);
    EXPECT_EQ(Field(result, "Name"), "org.freedesktop.DBus.Error.LimitsExceeded");
    EXPECT_EQ(Field(result, "Message"), "The call's message is larger than the " +
                                            std::to_string(limit) +
                                            " bytes the system bus accepts in one message");
}

// The size CreatePool's message has on the wire with this name.
size_t MarshalledCreatePoolSize(const std::string& name) {
    DuravOd::Impl::MessagePtr message;
    EXPECT_FALSE(DuravOd::Impl::NewMethodCall(DuravOd::Impl::CreatePoolCall,
                                              "/org/storage/stratis1", message)
                     .Failed());
    {
        DuravOd::Impl::MessageWriter writer(message.get());
        writer.String(name);
        writer.BoolUint16Struct(true, 0);
        writer.StringArray({"/dev/vdb"});
    }
    char* marshalled = nullptr;
    int length = 0;
    EXPECT_TRUE(dbus_message_marshal(message.get(), &marshalled, &length));
    dbus_free(marshalled);
    return static_cast<size_t>(length);
}

class MessageLimits : public TestSupport::BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        daemon_ = std::make_unique<FakeDaemon>(Bus().Address());
        daemon_->SetResponder([](const TestSupport::ReceivedCall&) {
            return ScriptedReply::Return({Value::Variant(Value::String("1.0.6"))});
        });
    }

    std::unique_ptr<FakeDaemon> daemon_;
};

// The connection's own limit counts when it is the smaller one, to the byte.
TEST_F(MessageLimits, TheLimitHoldsToTheByte) {
    constexpr size_t Limit = 4096;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    ASSERT_NE(connection, nullptr);
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    dbus_connection_set_max_message_size(connection, Limit);

    std::string largestName;
    for (std::string name(3000, 'n'); MarshalledCreatePoolSize(name) <= Limit; name += 'n') {
        largestName = name;
    }
    const std::string tooLarge = largestName + 'n';
    ASSERT_GT(MarshalledCreatePoolSize(tooLarge), Limit);

    auto createPool = [&](const std::string& name) {
        return DuravOd::Impl::CallMethod(
            connection, DuravOd::Impl::CreatePoolCall, "/org/storage/stratis1",
            [&](DuravOd::Impl::MessageWriter& writer) {
                writer.String(name);
                writer.BoolUint16Struct(true, 0);
                writer.StringArray({"/dev/vdb"});
            },
            [](DBusMessageIter&) { return Common::Error(); });
    };
    EXPECT_FALSE(createPool(largestName).Failed());
    EXPECT_TRUE(daemon_->WaitForCalls(1));
    ExpectLimitsExceeded(createPool(tooLarge), "CreatePool", 427, Limit);
    EXPECT_FALSE(daemon_->WaitForCalls(2, 200ms));

    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

TEST_F(MessageLimits, ACallLargerThanTheSystemBusTakesIsRefusedAndTheClientCarriesOn) {
    std::shared_ptr<DuravOd::StratisClient> client;
    ASSERT_FALSE(DuravOd::StratisClient::Create(client).Failed());
    const std::vector<std::string> manyDevices(33, std::string(MiB, 'd'));
    const std::string hugeName(33 * MiB, 'p');
    struct Row {
        const char* name;
        std::function<Common::Error(std::string&)> run;
        const char* function;
        uint32_t line;
    };
    const Row rows[] = {
        {"33 MiB of devices",
         [&](std::string& out) { return client->CreatePool("p", manyDevices, out); }, "CreatePool",
         427},
        {"a 33 MiB name", [&](std::string& out) { return client->CreatePool(hugeName, {}, out); },
         "CreatePool", 427},
        {"33 MiB of cache devices",
         [&](std::string&) {
             return client->AddCacheDevices("/org/storage/stratis1/1", manyDevices);
         },
         "AddCacheDevices", 460},
        {"a 33 MiB filesystem name",
         [&](std::string& out) {
             return client->CreateFilesystem("/org/storage/stratis1/1", hugeName, out);
         },
         "CreateFilesystem", 484},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string output = "kept";
        ExpectLimitsExceeded(row.run(output), row.function, row.line, 32 * MiB);
        EXPECT_EQ(output, "kept");
    }
    EXPECT_FALSE(daemon_->WaitForCalls(1, 200ms));
    std::string version;
    ASSERT_FALSE(client->GetDaemonVersion(version).Failed()) << "the connection was kept";
    EXPECT_EQ(version, "1.0.6");
}

}  // namespace
