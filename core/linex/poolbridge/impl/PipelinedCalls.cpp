// SPDX-License-Identifier: MIT
#include "poolbridge/impl/PipelinedCalls.h"

#include <poll.h>

#include <algorithm>
#include <climits>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/ClientLocation.h"
#include "poolbridge/impl/DBusErrorRecord.h"

namespace DuravOd::Impl {
namespace {

constexpr char NoReplyText[] =
    "Did not receive a reply. Possible causes include: the remote application did not send a "
    "reply, the message bus security policy blocked the reply, the reply timeout expired, or the "
    "network connection was broken.";
constexpr char DisconnectedText[] = "Connection was disconnected before a reply was received";

// These calls register no pending call, so libdbus queues no reply of its own for them: a reply
// to one of their serials, with a sender or (on a connection without a bus) without, is the
// peer's.
bool IsReply(DBusMessage* message) noexcept {
    const int type = dbus_message_get_type(message);
    return type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR;
}

// Waits until the socket has something for libdbus to do, for at most `timeoutMs`. A signal
// ends the wait early, and the caller looks at the clock again: libdbus's own wait would start
// over after each signal.
void WaitForSocket(DBusConnection* connection, int timeoutMs) {
    int fd = -1;
    if (!dbus_connection_get_socket(connection, &fd)) {
        return;
    }
    pollfd socket{.fd = fd, .events = POLLIN, .revents = 0};
    if (dbus_connection_has_messages_to_send(connection)) {
        socket.events |= POLLOUT;
    }
    poll(&socket, 1, timeoutMs);
}

}  // namespace

Common::Error PipelinedCalls::Send(DBusMessage* message, std::size_t index) {
    dbus_uint32_t serial = 0;
    if (!dbus_connection_send(connection_, message, &serial)) {
        return Common::MakeError(Common::OutOfMemory,
                                 CallLocation(call_, &CallSite::messageFailedLine));
    }
    awaited_.push_back({serial, index, Clock::now() + std::chrono::milliseconds(timeoutMs_)});
    return Common::SuccessError;
}

// Everything else read meanwhile is dropped, as the call frame drops it.
bool PipelinedCalls::TakeQueuedReply(MessagePtr& reply, std::size_t& index) {
    while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
        MessagePtr taken(message);
        if (!IsReply(message)) {
            continue;
        }
        const dbus_uint32_t serial = dbus_message_get_reply_serial(message);
        auto awaited =
            std::find_if(awaited_.begin(), awaited_.end(),
                         [serial](const Awaited& call) { return call.serial == serial; });
        if (awaited == awaited_.end()) {
            continue;
        }
        index = awaited->index;
        awaited_.erase(awaited);
        reply = std::move(taken);
        return true;
    }
    return false;
}

Common::Error PipelinedCalls::Opened(MessagePtr& reply, DBusMessageIter& arguments) {
    auto callFailed = CallLocation(call_, &CallSite::callFailedLine);
    DBusError error;
    dbus_error_init(&error);
    if (dbus_set_error_from_message(&error, reply.get())) {
        return MakeDBusError(callFailed, error);
    }
    if (!dbus_message_iter_init(reply.get(), &arguments)) {
        return Common::MakeError(Common::UnexpectedReply,
                                 CallLocation(call_, &CallSite::noArgumentsLine));
    }
    return Common::SuccessError;
}

Common::Error PipelinedCalls::NextReply(MessagePtr& reply, std::size_t& index,
                                        DBusMessageIter& arguments) {
    auto callFailed = CallLocation(call_, &CallSite::callFailedLine);
    for (;;) {
        if (awaited_.empty()) {
            return Common::MakeError(Common::DBusFailure, callFailed);
        }
        if (TakeQueuedReply(reply, index)) {
            return Opened(reply, arguments);
        }
        if (!dbus_connection_get_is_connected(connection_)) {
            return Common::MakeDBusErrorRecord(callFailed, DBUS_ERROR_DISCONNECTED,
                                               DisconnectedText);
        }
        const auto now = Clock::now();
        const auto deadline = awaited_.front().deadline;
        if (now >= deadline) {
            return Common::MakeDBusErrorRecord(callFailed, DBUS_ERROR_NO_REPLY, NoReplyText);
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        WaitForSocket(connection_, static_cast<int>(std::min<long long>(left, INT_MAX)));
        dbus_connection_read_write(connection_, 0);
    }
}

}  // namespace DuravOd::Impl
