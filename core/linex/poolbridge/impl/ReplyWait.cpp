// SPDX-License-Identifier: MIT
#include "poolbridge/impl/ReplyWait.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "poolbridge/impl/CallTimeouts.h"
#include "poolbridge/impl/ReadWatch.h"

namespace DuravOd::Impl {
namespace {

// libdbus's own texts for the errors its blocking call reports.
constexpr char NoReplyText[] =
    "Did not receive a reply. Possible causes include: the remote application did not send a "
    "reply, the message bus security policy blocked the reply, the reply timeout expired, or "
    "the network connection was broken.";
constexpr char ClosedText[] = "Connection is closed";
constexpr char DisconnectedText[] = "Connection was disconnected before a reply was received";
constexpr char NoMemoryText[] = "Not enough memory";

// While authenticating, libdbus may have an answer to write that the socket's readiness does
// not announce; a short wait lets it make that step soon.
constexpr int AuthenticationSliceMs = 20;

using Clock = std::chrono::steady_clock;

struct PendingCallRelease {
    void operator()(DBusPendingCall* pending) const noexcept {
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
    }
};
using PendingCallPtr = std::unique_ptr<DBusPendingCall, PendingCallRelease>;

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

bool IsReplyTo(DBusMessage* message, dbus_uint32_t serial) {
    int type = dbus_message_get_type(message);
    return (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
           dbus_message_get_reply_serial(message) == serial;
}

// When the connection is lost, libdbus itself queues a NoReply error, without a sender, for
// every call still waiting: that one stands for the lost connection, not for the peer.
bool IsLostConnectionNotice(DBusConnection* connection, DBusMessage* reply) {
    return dbus_message_is_error(reply, DBUS_ERROR_NO_REPLY) &&
           dbus_message_get_sender(reply) == nullptr &&
           !dbus_connection_get_is_connected(connection);
}

// Takes the reply to `serial` off the incoming queue and drops everything queued before it.
MessagePtr TakeReply(DBusConnection* connection, dbus_uint32_t serial) {
    while (DBusMessage* message = dbus_connection_pop_message(connection)) {
        if (IsReplyTo(message, serial)) {
            return MessagePtr(message);
        }
        dbus_message_unref(message);
    }
    return nullptr;
}

// Waits until the socket has something for libdbus to do, for at most `timeoutMs`. A signal
// ends the wait early; the caller then looks at the clock again. True when the socket is only
// readable on an authenticated connection with nothing to send, so that reading is all there is
// to do.
bool WaitForSocket(DBusConnection* connection, int timeoutMs) {
    int fd = -1;
    if (!dbus_connection_get_socket(connection, &fd)) {
        return false;
    }
    pollfd socket{.fd = fd, .events = POLLIN, .revents = 0};
    const bool authenticated = dbus_connection_get_is_authenticated(connection);
    if (!authenticated) {
        timeoutMs = std::min(timeoutMs, AuthenticationSliceMs);
    } else if (dbus_connection_has_messages_to_send(connection)) {
        socket.events |= POLLOUT;
    }
    return poll(&socket, 1, timeoutMs) == 1 && socket.events == POLLIN && authenticated &&
           socket.revents == POLLIN;
}

// One pass of reading and writing that never blocks. An authentication step that read the
// peer's line writes its answer only on the following pass, so that one comes at once.
void ExchangeWithPeer(DBusConnection* connection) {
    bool authenticating = !dbus_connection_get_is_authenticated(connection);
    dbus_connection_read_write(connection, 0);
    if (authenticating) {
        dbus_connection_read_write(connection, 0);
    }
}

AwaitedReply Failed(DBusError& error, const char* name, const char* text) {
    dbus_set_error_const(&error, name, text);
    return AwaitedReply{};
}

}  // namespace

AwaitedReply SendAndAwaitReply(DBusConnection* connection, DBusMessage* message, int timeoutMs,
                               DBusError& error) {
    DBusPendingCall* sent = nullptr;
    if (!dbus_connection_send_with_reply(connection, message, &sent, timeoutMs)) {
        return Failed(error, DBUS_ERROR_NO_MEMORY, NoMemoryText);
    }
    if (sent == nullptr) {
        return Failed(error, DBUS_ERROR_DISCONNECTED, ClosedText);
    }
    // The pending call is only a registration: libdbus queues its NoReply error when the
    // connection is lost. It is cancelled once the wait ends, however it ends.
    PendingCallPtr pending(sent);
    const dbus_uint32_t serial = dbus_message_get_serial(message);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(EffectiveTimeoutMs(timeoutMs));
    for (;;) {
        if (MessagePtr reply = TakeReply(connection, serial)) {
            if (IsLostConnectionNotice(connection, reply.get())) {
                return Failed(error, DBUS_ERROR_DISCONNECTED, DisconnectedText);
            }
            if (dbus_set_error_from_message(&error, reply.get())) {
                return AwaitedReply{};
            }
            return AwaitedReply{.reply = std::move(reply)};
        }
        if (!dbus_connection_get_is_connected(connection)) {
            return Failed(error, DBUS_ERROR_DISCONNECTED, DisconnectedText);
        }
        int remainingMs = RemainingMs(deadline);
        if (remainingMs == 0) {
            AwaitedReply expired = Failed(error, DBUS_ERROR_NO_REPLY, NoReplyText);
            expired.timedOut = true;
            return expired;
        }
        // A socket found readable is read through the watch, which spares libdbus's own poll.
        if (!WaitForSocket(connection, remainingMs) || !ReadThroughWatch(connection)) {
            ExchangeWithPeer(connection);
        }
    }
}

}  // namespace DuravOd::Impl
