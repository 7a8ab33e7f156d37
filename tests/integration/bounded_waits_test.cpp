// SPDX-License-Identifier: MIT
// Every wait of the client ends by its deadline: Create against a bus that never answers, and
// calls against a daemon that never answers while the process receives signals. Short
// timeouts come through the internal factory.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/ErrorCodes.h"
#include "hostcore/ErrorReader.h"
#include "poolbridge/StratisClient.h"
#include "poolbridge/impl/ClientFactory.h"
#include "support/BusTest.h"
#include "support/ErrorExpectations.h"
#include "support/HungBus.h"
#include "support/SignalStorm.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using DuravOd::StratisClient;
using TestSupport::ExpectHead;
using TestSupport::HungBus;
using TestSupport::SignalStorm;

constexpr DuravOd::Impl::CallTimeouts ShortTimeouts{.queryMs = 400, .changeMs = 700};
// What a loaded machine, a sanitizer or valgrind may add to a deadline before the call returns;
// well below the 5 s of signals that a wait restarted by each signal would take.
constexpr auto Slack = 1500ms;

constexpr char LibdbusNoReplyText[] =
    "Did not receive a reply. Possible causes include: the remote application did not send a "
    "reply, the message bus security policy blocked the reply, the reply timeout expired, or "
    "the network connection was broken.";

std::chrono::milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

std::string Field(const Common::Error& error, const char* name) {
    const char* text = Common::ErrorTextField(error.Head(), name);
    return text != nullptr ? text : "";
}

// Owns the daemon's name on the bus and never reads a message: every call to it goes
// unanswered.
class SilentDaemon {
  public:
    explicit SilentDaemon(const std::string& busAddress) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(busAddress.c_str(), &error);
        if (connection_ != nullptr && dbus_bus_register(connection_, &error)) {
            dbus_connection_set_exit_on_disconnect(connection_, FALSE);
            owned_ = dbus_bus_request_name(connection_, "org.storage.stratis1",
                                           DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                           &error) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        }
        dbus_error_free(&error);
    }
    ~SilentDaemon() {
        if (connection_ != nullptr) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    SilentDaemon(const SilentDaemon&) = delete;
    SilentDaemon& operator=(const SilentDaemon&) = delete;

    bool Owned() const { return owned_; }

  private:
    DBusConnection* connection_ = nullptr;
    bool owned_ = false;
};

class BoundedWaits : public TestSupport::BusTest {};

TEST_F(BoundedWaits, CreateAgainstABusThatNeverAnswersFailsByItsDeadline) {
    struct Row {
        const char* behaviour;
        HungBus::Stage stage;
        const char* name;
        const char* message;
    };
    const Row rows[] = {
        {"silent from the start", HungBus::Stage::Silent, "org.freedesktop.DBus.Error.Timeout",
         "The system bus accepted the connection but did not complete authentication within "
         "400 ms"},
        {"silent after authentication", HungBus::Stage::AfterAuthentication,
         "org.freedesktop.DBus.Error.NoReply", "The system bus did not answer Hello within 400 ms"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.behaviour);
        Bus().Kill();
        std::shared_ptr<StratisClient> client;
        Common::Error result;
        std::chrono::milliseconds took{};
        {
            HungBus hung(Bus().SocketPath(), row.stage);
            auto start = Clock::now();
            result = DuravOd::Impl::CreateClient(client, ShortTimeouts);
            took = Since(start);
        }
        ExpectHead(result, Common::DBusFailure, "Init", 347);
        EXPECT_EQ(Field(result, "Name"), row.name);
        EXPECT_EQ(Field(result, "Message"), row.message);
        EXPECT_EQ(client, nullptr);
        EXPECT_GE(took, 400ms);
        EXPECT_LT(took, 400ms + Slack);
        Bus().Restart();
    }
    std::shared_ptr<StratisClient> client;
    EXPECT_FALSE(DuravOd::Impl::CreateClient(client, ShortTimeouts).Failed())
        << "a bus that answers is reached as before";
}

struct TimedCall {
    const char* name;
    std::function<Common::Error(StratisClient&)> run;
    uint32_t callFailedLine;
    std::chrono::milliseconds timeout;
};

TEST_F(BoundedWaits, CallsEndByTheirDeadlineWhateverSignalsArrive) {
    SilentDaemon daemon(Bus().Address());
    ASSERT_TRUE(daemon.Owned());
    std::shared_ptr<StratisClient> client;
    ASSERT_FALSE(DuravOd::Impl::CreateClient(client, ShortTimeouts).Failed());
    const TimedCall calls[] = {
        {"GetDaemonVersion",
         [](StratisClient& c) {
             std::string version;
             return c.GetDaemonVersion(version);
         },
         372, 400ms},
        {"DestroyPool", [](StratisClient& c) { return c.DestroyPool("/org/storage/stratis1/1"); },
         519, 700ms},
    };
    struct Signals {
        const char* name;
        bool storm;
        int flags;
    };
    const Signals signalCases[] = {
        {"no signals", false, 0},
        {"SIGALRM every 20 ms, handler without SA_RESTART", true, 0},
        {"SIGALRM every 20 ms, handler with SA_RESTART", true, SA_RESTART},
    };
    for (const Signals& signals : signalCases) {
        for (const TimedCall& call : calls) {
            SCOPED_TRACE(std::string(signals.name) + ", " + call.name);
            std::unique_ptr<SignalStorm> storm;
            if (signals.storm) {
                storm = std::make_unique<SignalStorm>(signals.flags, 20ms, 5s);
            }
            auto start = Clock::now();
            Common::Error result = call.run(*client);
            auto took = Since(start);
            storm.reset();
            ExpectHead(result, Common::DBusFailure, call.name, call.callFailedLine);
            EXPECT_EQ(Field(result, "Name"), "org.freedesktop.DBus.Error.NoReply");
            EXPECT_EQ(Field(result, "Message"), LibdbusNoReplyText);
            EXPECT_GE(took, call.timeout);
            EXPECT_LT(took, call.timeout + Slack);
        }
    }
}

}  // namespace
