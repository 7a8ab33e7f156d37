// SPDX-License-Identifier: MIT
#pragma once

#include <dbus/dbus.h>

#include "poolbridge/impl/DBusOwners.h"

namespace DuravOd::Impl {

// The end of one call: the reply, or none with the error that took its place.
struct AwaitedReply {
    MessagePtr reply;
    // Set when no reply came before the deadline; `error` then is NoReply.
    bool timedOut = false;
};

// Sends `message` and waits for its reply as dbus_connection_send_with_reply_and_block does,
// with the same errors (an error reply, Disconnected for a connection lost before the reply,
// no memory, NoReply when the time is up), but ends by its deadline whatever signals the process
// receives: `timeoutMs` (-1 for libdbus's default) counted on the monotonic clock from the send. It
// drives the connection itself without dispatching: every other message read meanwhile is dropped,
// as nothing else on the connection waits for one. On failure `reply` is null and `error` is set.
AwaitedReply SendAndAwaitReply(DBusConnection* connection, DBusMessage* message, int timeoutMs,
                               DBusError& error);

}  // namespace DuravOd::Impl
