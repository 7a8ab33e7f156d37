// SPDX-License-Identifier: MIT
#include "poolbridge/impl/SystemBusConnection.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "poolbridge/impl/CallTimeouts.h"
#include "poolbridge/impl/DBusOwners.h"
#include "poolbridge/impl/ReadWatch.h"
#include "poolbridge/impl/ReplyWait.h"

namespace DuravOd::Impl {
namespace {

// The system bus address of Debian's libdbus, used when the environment names none.
constexpr char DefaultSystemBusAddress[] = "unix:path=/run/dbus/system_bus_socket";
constexpr char AddressVariable[] = "DBUS_SYSTEM_BUS_ADDRESS";

// libdbus ignores the environment in a process whose real and effective or saved IDs differ.
bool IsSetId() {
    uid_t realUser = 0;
    uid_t effectiveUser = 0;
    uid_t savedUser = 0;
    gid_t realGroup = 0;
    gid_t effectiveGroup = 0;
    gid_t savedGroup = 0;
    if (getresuid(&realUser, &effectiveUser, &savedUser) != 0 ||
        getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0) {
        realUser = savedUser = getuid();
        realGroup = savedGroup = getgid();
        effectiveUser = geteuid();
        effectiveGroup = getegid();
    }
    return realUser != effectiveUser || realUser != savedUser || realGroup != effectiveGroup ||
           realGroup != savedGroup;
}

// Read once per process, as libdbus reads it.
const std::string& SystemBusAddress() {
    static const std::string address = [] {
        const char* fromEnvironment = IsSetId() ? nullptr : std::getenv(AddressVariable);
        return std::string(fromEnvironment != nullptr && *fromEnvironment != '\0'
                               ? fromEnvironment
                               : DefaultSystemBusAddress);
    }();
    return address;
}

// libdbus sets up its global locks on first use; two threads making their first connection at
// once race there, so it is done once, before any connection.
void InitLibdbusThreadsOnce() {
    static std::once_flag once;
    std::call_once(once, [] { dbus_threads_init_default(); });
}

void ReplaceTimeoutError(DBusConnection* connection, int timeoutMs, DBusError& error) {
    dbus_error_free(&error);
    if (dbus_connection_get_is_authenticated(connection)) {
        dbus_set_error(&error, DBUS_ERROR_NO_REPLY,
                       "The system bus did not answer Hello within %d ms",
                       EffectiveTimeoutMs(timeoutMs));
    } else {
        dbus_set_error(&error, DBUS_ERROR_TIMEOUT,
                       "The system bus accepted the connection but did not complete "
                       "authentication within %d ms",
                       EffectiveTimeoutMs(timeoutMs));
    }
}

// The bookkeeping of dbus_bus_register: Hello, then the unique name the bus assigned.
bool Register(DBusConnection* connection, int timeoutMs, DBusError& error) {
    MessagePtr hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                  DBUS_INTERFACE_DBUS, "Hello"));
    if (hello == nullptr) {
        dbus_set_error_const(&error, DBUS_ERROR_NO_MEMORY, "Not enough memory");
        return false;
    }
    AwaitedReply answer = SendAndAwaitReply(connection, hello.get(), timeoutMs, error);
    if (answer.reply == nullptr) {
        if (answer.timedOut) {
            ReplaceTimeoutError(connection, timeoutMs, error);
        }
        return false;
    }
    const char* name = nullptr;
    if (!dbus_message_get_args(answer.reply.get(), &error, DBUS_TYPE_STRING, &name,
                               DBUS_TYPE_INVALID)) {
        return false;
    }
    if (!dbus_bus_set_unique_name(connection, name)) {
        dbus_set_error_const(&error, DBUS_ERROR_NO_MEMORY, "Not enough memory");
        return false;
    }
    return true;
}

}  // namespace

DBusConnection* ConnectToSystemBus(int timeoutMs, DBusError& error) {
    InitLibdbusThreadsOnce();
    DBusConnection* connection = dbus_connection_open_private(SystemBusAddress().c_str(), &error);
    if (connection == nullptr || dbus_error_is_set(&error)) {
        return connection;
    }
    WatchReading(connection);
    if (!Register(connection, timeoutMs, error)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        return nullptr;
    }
    return connection;
}

}  // namespace DuravOd::Impl
