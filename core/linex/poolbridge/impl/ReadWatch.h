// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

namespace DuravOd::Impl {

// A wait that polls the connection's socket itself can hand what it found to libdbus through the
// connection's read watch: libdbus then reads at once, where dbus_connection_read_write would
// poll the socket a second time first.

// Has libdbus report the read watch of `connection`, which nothing else watches. False when
// there is no memory for it; reading then goes through dbus_connection_read_write as before.
bool WatchReading(DBusConnection* connection) noexcept;

// Reads what the socket holds through the read watch, without blocking. False when no enabled
// read watch is known or libdbus had no memory to read, so that nothing was read.
bool ReadThroughWatch(DBusConnection* connection) noexcept;

}  // namespace DuravOd::Impl
