// SPDX-License-Identifier: MIT
#include "poolbridge/impl/CallFrame.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cstring>

#include "common/ErrorRecords.h"
#include "poolbridge/impl/DBusErrorRecord.h"
#include "poolbridge/impl/ReplyWait.h"

namespace DuravOd::Impl {
namespace {

// The client never dispatches: a call takes only its own reply, and everything else libdbus
// read meanwhile (the bus's NameAcquired, signals and calls other peers sent to this
// connection, late replies to calls that timed out) would stay queued, with any file
// descriptors it carries, until the connection is closed. Once the queue reaches libdbus's
// limit the connection stops reading, and every later call times out.
void DiscardUnawaitedMessages(DBusConnection* connection) noexcept {
    while (DBusMessage* message = dbus_connection_pop_message(connection)) {
        dbus_message_unref(message);
    }
}

// The fixed header, and each of the five header fields a call carries with its code,
// signature, length, zero byte and padding, around the fields' own texts.
constexpr size_t FixedHeaderBytes = 16;
constexpr size_t HeaderFieldOverhead = 16;
constexpr size_t CallHeaderFields = 5;

size_t TextLength(const char* text) noexcept {
    return text != nullptr ? std::strlen(text) : 0;
}

size_t HeaderBytesBound(DBusMessage* message) noexcept {
    return FixedHeaderBytes + CallHeaderFields * HeaderFieldOverhead +
           TextLength(dbus_message_get_path(message)) +
           TextLength(dbus_message_get_interface(message)) +
           TextLength(dbus_message_get_member(message)) +
           TextLength(dbus_message_get_destination(message)) +
           TextLength(dbus_message_get_signature(message)) + 7;
}

// The bus drops a connection that sends it more than its limit, so the smaller of the
// connection's own limit and the system bus's counts.
size_t MessageLimit(DBusConnection* connection) noexcept {
    long own = connection != nullptr ? dbus_connection_get_max_message_size(connection) : 0;
    return own > 0 ? std::min(static_cast<size_t>(own), MaxBusMessageBytes) : MaxBusMessageBytes;
}

Common::Error TooLargeError(const CallSite& call, size_t limit) noexcept {
    DBusError error;
    dbus_error_init(&error);
    dbus_set_error(&error, DBUS_ERROR_LIMITS_EXCEEDED,
                   "The call's message is larger than the %zu bytes the system bus accepts in "
                   "one message",
                   limit);
    return MakeDBusError(CallLocation(call, &CallSite::callFailedLine), error);
}

// The exact size, from a marshalled copy: the message itself must stay unlocked to be sent.
bool MarshalledSize(DBusMessage* message, size_t& size) noexcept {
    MessagePtr copy(dbus_message_copy(message));
    char* marshalled = nullptr;
    int length = 0;
    if (copy == nullptr || !dbus_message_marshal(copy.get(), &marshalled, &length)) {
        return false;
    }
    dbus_free(marshalled);
    size = static_cast<size_t>(length);
    return true;
}

}  // namespace

Common::Error NewMethodCall(const CallSite& call, const char* path, MessagePtr& message) noexcept {
    message.reset(dbus_message_new_method_call(call.busName, path, call.interface, call.member));
    if (message == nullptr) {
        return Common::MakeError(Common::OutOfMemory,
                                 CallLocation(call, &CallSite::messageFailedLine));
    }
    return Common::SuccessError;
}

Common::Error CopyCall(const CallSite& call, DBusMessage* kept, MessagePtr& message) noexcept {
    message.reset(dbus_message_copy(kept));
    if (message == nullptr) {
        return Common::MakeError(Common::OutOfMemory,
                                 CallLocation(call, &CallSite::messageFailedLine));
    }
    return Common::SuccessError;
}

Common::Error CheckArguments(const CallSite& call, MessageWriter& writer) noexcept {
    switch (writer.CurrentStatus()) {
        case MessageWriter::Status::Ok:
            return Common::SuccessError;
        case MessageWriter::Status::InvalidText:
            return MakeDBusError(CallLocation(call, &CallSite::invalidTextLine),
                                 writer.TextError());
        case MessageWriter::Status::TooLarge:
            return TooLargeError(call, MaxBusMessageBytes);
        case MessageWriter::Status::OutOfMemory:
            break;
    }
    return Common::MakeError(Common::OutOfMemory, CallLocation(call, &CallSite::appendFailedLine));
}

Common::Error CheckMessageSize(const ClientChannel& channel, const CallSite& call,
                               DBusMessage* message, const MessageWriter& writer) noexcept {
    const size_t limit = MessageLimit(channel.connection);
    if (HeaderBytesBound(message) + writer.BodyBytesBound() <= limit) {
        return Common::SuccessError;
    }
    size_t size = 0;
    if (!MarshalledSize(message, size)) {
        return Common::MakeError(Common::OutOfMemory,
                                 CallLocation(call, &CallSite::appendFailedLine));
    }
    return size <= limit ? Common::SuccessError : TooLargeError(call, limit);
}

Common::Error SendAndOpenReply(const ClientChannel& channel, const CallSite& call,
                               DBusMessage* message, MessagePtr& reply,
                               DBusMessageIter& arguments) noexcept {
    auto callFailed = CallLocation(call, &CallSite::callFailedLine);
    DBusConnection* connection = channel.connection;
    if (connection == nullptr) {
        return Common::MakeError(Common::DBusFailure, callFailed);
    }
    DBusError error;
    dbus_error_init(&error);
    int timeoutMs = call.changesState ? channel.timeouts.changeMs : channel.timeouts.queryMs;
    reply = SendAndAwaitReply(connection, message, timeoutMs, error).reply;
    DiscardUnawaitedMessages(connection);
    if (dbus_error_is_set(&error)) {
        return MakeDBusError(callFailed, error);
    }
    if (reply == nullptr) {
        return Common::MakeError(Common::DBusFailure, callFailed);
    }
    if (!dbus_message_iter_init(reply.get(), &arguments)) {
        return Common::MakeError(Common::UnexpectedReply,
                                 CallLocation(call, &CallSite::noArgumentsLine));
    }
    return Common::SuccessError;
}

}  // namespace DuravOd::Impl
