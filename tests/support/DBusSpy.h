// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

// Watches the libdbus calls that code linked into the test binary makes: the library's objects
// are linked statically, so this file's definitions of dbus_bus_get_private,
// dbus_connection_open_private, dbus_connection_send_with_reply(_and_block),
// dbus_connection_close and dbus_connection_unref take their place and forward to libdbus.
// Calls that libdbus makes to itself are not recorded.
class DBusSpy {
  public:
    enum class Event { Close, Unref };

    // A connection that dbus_bus_get_private or dbus_connection_open_private handed out to code
    // in the test binary (a client's, or the fake daemon's or a test's own when they open one),
    // with what was done to it afterwards.
    struct ClientConnection {
        DBusConnection* connection = nullptr;
        std::vector<Event> events;
        int Count(Event event) const;
    };

    // One call sent to wait for its reply (dbus_connection_send_with_reply or
    // dbus_connection_send_with_reply_and_block), on any connection: a client's Hello too.
    struct BlockingCall {
        DBusConnection* connection = nullptr;
        int timeoutMs = 0;
        std::string destination, path, interface, member, signature;
        // A copy taken before the call was sent; read it with ReadValues.
        std::shared_ptr<DBusMessage> message;
    };

    // What the next connection opened does instead of its normal work.
    enum class BusGetFault {
        None,
        // Returns null and sets no error (libdbus gives no reason).
        NoConnectionNoError,
        // Connects, then also sets an error on the caller's DBusError.
        ConnectionAndError,
    };

    static DBusSpy& Instance();
    // False when the wrappers are not in effect in this binary; tests then skip.
    static bool Available();

    // Forgets every record and fault.
    void Reset();
    void InjectBusGetFault(BusGetFault fault);

    std::vector<ClientConnection> ClientConnections() const;
    std::vector<BlockingCall> BlockingCalls() const;
};

}  // namespace TestSupport

// Skips the current test when the spy cannot see the library's calls.
#define SKIP_UNLESS_DBUS_SPY_AVAILABLE()                                                \
    do {                                                                                \
        if (!::TestSupport::DBusSpy::Available()) {                                     \
            GTEST_SKIP() << "libdbus calls cannot be interposed in this configuration"; \
        }                                                                               \
    } while (false)
