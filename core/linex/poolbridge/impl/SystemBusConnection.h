// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

namespace DuravOd::Impl {

// Does what dbus_bus_get_private(DBUS_BUS_SYSTEM) does, with the same errors, but never waits
// longer than `timeoutMs` (-1 for libdbus's default) for a bus that accepted the connection:
// opens a private connection to the system bus address as libdbus finds it, authenticates and
// registers with Hello against one deadline.
//
// Returns the registered connection, or null with `error` set. A connection that libdbus
// returned together with an error is handed back as it is, for the caller to release.
DBusConnection* ConnectToSystemBus(int timeoutMs, DBusError& error);

}  // namespace DuravOd::Impl
