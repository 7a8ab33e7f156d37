// SPDX-License-Identifier: MIT
#include "support/DBusSpy.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>

#include "support/DBusValue.h"

namespace TestSupport {
namespace {

struct RealFunctions {
    decltype(&dbus_bus_get_private) busGetPrivate;
    decltype(&dbus_connection_open_private) openPrivate;
    decltype(&dbus_connection_send_with_reply_and_block) sendWithReplyAndBlock;
    decltype(&dbus_connection_send_with_reply) sendWithReply;
    decltype(&dbus_connection_close) close;
    decltype(&dbus_connection_unref) unref;
    decltype(&dbus_pending_call_cancel) pendingCancel;
    decltype(&dbus_pending_call_unref) pendingUnref;
};

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

const RealFunctions& Real() {
    static const RealFunctions real{
        Next<decltype(&dbus_bus_get_private)>("dbus_bus_get_private"),
        Next<decltype(&dbus_connection_open_private)>("dbus_connection_open_private"),
        Next<decltype(&dbus_connection_send_with_reply_and_block)>(
            "dbus_connection_send_with_reply_and_block"),
        Next<decltype(&dbus_connection_send_with_reply)>("dbus_connection_send_with_reply"),
        Next<decltype(&dbus_connection_close)>("dbus_connection_close"),
        Next<decltype(&dbus_connection_unref)>("dbus_connection_unref"),
        Next<decltype(&dbus_pending_call_cancel)>("dbus_pending_call_cancel"),
        Next<decltype(&dbus_pending_call_unref)>("dbus_pending_call_unref"),
    };
    return real;
}

// Calls that libdbus makes to its own entry points are not the test binary's: those made while
// a forwarded call runs on the same thread are recognised by depth (libdbus tail-calls, so
// return addresses alone mislead), the rest by a return address outside the test binary.
thread_local int forwardingDepth = 0;

class Forwarding {
  public:
    Forwarding() { ++forwardingDepth; }
    ~Forwarding() { --forwardingDepth; }
    Forwarding(const Forwarding&) = delete;
    Forwarding& operator=(const Forwarding&) = delete;
};

bool FromTestBinary(const void* returnAddress) {
    static const char marker = 0;
    static const void* binaryBase = [] {
        Dl_info info{};
        return dladdr(&marker, &info) != 0 ? info.dli_fbase : nullptr;
    }();
    if (forwardingDepth > 0) {
        return false;
    }
    Dl_info info{};
    return binaryBase != nullptr && dladdr(returnAddress, &info) != 0 &&
           info.dli_fbase == binaryBase;
}

std::string TextOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

class Records {
  public:
    void Reset() {
        std::lock_guard lock(mutex_);
        connections_.clear();
        calls_.clear();
        fault_ = DBusSpy::BusGetFault::None;
    }

    void SetFault(DBusSpy::BusGetFault fault) {
        std::lock_guard lock(mutex_);
        fault_ = fault;
    }

    DBusSpy::BusGetFault TakeFault() {
        std::lock_guard lock(mutex_);
        return std::exchange(fault_, DBusSpy::BusGetFault::None);
    }

    void Opened(DBusConnection* connection) {
        std::lock_guard lock(mutex_);
        connections_.push_back({connection, {}});
    }

    // The newest record of `connection`, so that a reused address starts a fresh record.
    void Note(DBusConnection* connection, DBusSpy::Event event) {
        std::lock_guard lock(mutex_);
        auto found =
            std::find_if(connections_.rbegin(), connections_.rend(),
                         [&](const auto& record) { return record.connection == connection; });
        if (found != connections_.rend()) {
            found->events.push_back(event);
        }
    }

    void Called(DBusSpy::BlockingCall call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    std::vector<DBusSpy::ClientConnection> Connections() const {
        std::lock_guard lock(mutex_);
        return connections_;
    }

    std::vector<DBusSpy::BlockingCall> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<DBusSpy::ClientConnection> connections_;
    std::vector<DBusSpy::BlockingCall> calls_;
    DBusSpy::BusGetFault fault_ = DBusSpy::BusGetFault::None;
};

// Never destroyed: libdbus may be called during static destruction.
Records& TheRecords() {
    static Records* records = new Records;
    return *records;
}

DBusSpy::BlockingCall Describe(DBusConnection* connection, DBusMessage* message, int timeoutMs) {
    DBusSpy::BlockingCall call;
    call.connection = connection;
    call.timeoutMs = timeoutMs;
    if (message != nullptr) {
        call.destination = TextOrEmpty(dbus_message_get_destination(message));
        call.path = TextOrEmpty(dbus_message_get_path(message));
        call.interface = TextOrEmpty(dbus_message_get_interface(message));
        call.member = TextOrEmpty(dbus_message_get_member(message));
        call.signature = TextOrEmpty(dbus_message_get_signature(message));
        call.message = ShareMessage(dbus_message_copy(message));
    }
    return call;
}

// A connection opened by code in the test binary, through either entry point: the fault
// injected for the next one, if any, and a record of what it gets.
template <typename Open>
DBusConnection* OpenConnection(DBusError* error, const void* caller, Open&& open) {
    if (!FromTestBinary(caller)) {
        Forwarding forwarding;
        return open();
    }
    DBusSpy::BusGetFault fault = TheRecords().TakeFault();
    if (fault == DBusSpy::BusGetFault::NoConnectionNoError) {
        return nullptr;
    }
    DBusConnection* connection = nullptr;
    {
        Forwarding forwarding;
        connection = open();
    }
    if (connection != nullptr) {
        TheRecords().Opened(connection);
    }
    if (fault == DBusSpy::BusGetFault::ConnectionAndError && error != nullptr &&
        !dbus_error_is_set(error)) {
        dbus_set_error(error, "org.poolbridge.Test.Error.Injected", "injected after connecting");
    }
    return connection;
}

}  // namespace

int DBusSpy::ClientConnection::Count(Event event) const {
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

DBusSpy& DBusSpy::Instance() {
    static DBusSpy spy;
    return spy;
}

bool DBusSpy::Available() {
    const RealFunctions& real = Real();
    return real.busGetPrivate != nullptr && real.busGetPrivate != &dbus_bus_get_private &&
           real.openPrivate != nullptr && real.openPrivate != &dbus_connection_open_private &&
           real.sendWithReplyAndBlock != nullptr &&
           real.sendWithReplyAndBlock != &dbus_connection_send_with_reply_and_block &&
           real.sendWithReply != nullptr &&
           real.sendWithReply != &dbus_connection_send_with_reply && real.close != nullptr &&
           real.close != &dbus_connection_close && real.unref != nullptr &&
           real.unref != &dbus_connection_unref;
}

void DBusSpy::Reset() {
    TheRecords().Reset();
}

void DBusSpy::InjectBusGetFault(BusGetFault fault) {
    TheRecords().SetFault(fault);
}

std::vector<DBusSpy::ClientConnection> DBusSpy::ClientConnections() const {
    return TheRecords().Connections();
}

std::vector<DBusSpy::BlockingCall> DBusSpy::BlockingCalls() const {
    return TheRecords().Calls();
}

}  // namespace TestSupport

using TestSupport::DBusSpy;
using TestSupport::Forwarding;
using TestSupport::FromTestBinary;
using TestSupport::Real;
using TestSupport::TheRecords;

extern "C" {

DBusConnection* dbus_bus_get_private(DBusBusType type, DBusError* error) {
    return TestSupport::OpenConnection(error, __builtin_return_address(0),
                                       [&] { return Real().busGetPrivate(type, error); });
}

DBusConnection* dbus_connection_open_private(const char* address, DBusError* error) {
    return TestSupport::OpenConnection(error, __builtin_return_address(0),
                                       [&] { return Real().openPrivate(address, error); });
}

dbus_bool_t dbus_connection_send_with_reply(DBusConnection* connection, DBusMessage* message,
                                            DBusPendingCall** pending, int timeoutMs) {
    if (FromTestBinary(__builtin_return_address(0))) {
        TheRecords().Called(TestSupport::Describe(connection, message, timeoutMs));
    }
    Forwarding forwarding;
    return Real().sendWithReply(connection, message, pending, timeoutMs);
}

DBusMessage* dbus_connection_send_with_reply_and_block(DBusConnection* connection,
                                                       DBusMessage* message, int timeoutMs,
                                                       DBusError* error) {
    if (FromTestBinary(__builtin_return_address(0))) {
        TheRecords().Called(TestSupport::Describe(connection, message, timeoutMs));
    }
    Forwarding forwarding;
    return Real().sendWithReplyAndBlock(connection, message, timeoutMs, error);
}

void dbus_connection_close(DBusConnection* connection) {
    if (FromTestBinary(__builtin_return_address(0))) {
        TheRecords().Note(connection, DBusSpy::Event::Close);
    }
    Forwarding forwarding;
    Real().close(connection);
}

void dbus_connection_unref(DBusConnection* connection) {
    if (FromTestBinary(__builtin_return_address(0))) {
        TheRecords().Note(connection, DBusSpy::Event::Unref);
    }
    Forwarding forwarding;
    Real().unref(connection);
}

// A pending call holds a reference to its connection, which its last unref drops in a tail
// call: forwarded, that unref is known as libdbus's own.
void dbus_pending_call_cancel(DBusPendingCall* pending) {
    Forwarding forwarding;
    Real().pendingCancel(pending);
}

void dbus_pending_call_unref(DBusPendingCall* pending) {
    Forwarding forwarding;
    Real().pendingUnref(pending);
}

}  // extern "C"
